#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// A status-bar item in the desktop's system tray, over D-Bus: the item is exported as a StatusNotifierItem on the
// session bus and offered to the StatusNotifierWatcher, which hands it to the tray (the host). The tray reports
// clicks with their screen position (top-left origin); the handlers run later from the run loop, never inside the
// bus's dispatch. Without a watcher the item waits, and registers as soon as one appears.
class StatusNotifierItem {
public:
    static constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
    static constexpr const char* kItemPath = "/StatusNotifierItem";
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

    // One icon size: width × height pixels, ARGB32 in network byte order, as the protocol carries them.
    struct Pixmap {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> argb;
    };
    struct Handlers {
        std::function<void(int x, int y)> activate;
        std::function<void(int x, int y)> secondaryActivate;
        std::function<void(int x, int y)> contextMenu;
        // The item entered or left a tray.
        std::function<void(bool inTray)> trayChanged;
    };

    // Connects to the bus at `address` (empty: the session bus), exports the item and offers it to the watcher;
    // nullptr, logged, when no bus can be reached.
    static std::unique_ptr<StatusNotifierItem> connect(const std::string& id, Handlers handlers,
                                                       const std::string& address = {});
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // The item's own bus name, "org.kde.StatusNotifierItem-<pid>-<n>".
    const std::string& serviceName() const;
    // A watcher took the item and reports a tray to show it.
    bool isInTray() const;
    void setTitle(std::string title);
    void setToolTip(std::string text);
    // Active items show; passive ones may be hidden by the tray.
    void setActive(bool active);
    void setIcon(std::vector<Pixmap> pixmaps);

    struct Impl;

private:
    explicit StatusNotifierItem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
