#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// A status-bar item in the desktop's system tray, over D-Bus: the item is exported as a StatusNotifierItem on the
// session bus and offered to the StatusNotifierWatcher, which hands it to the tray (the host). The tray reports
// clicks with their screen position (top-left origin); the handlers run later from the run loop, in every mode
// (also while a menu of ours tracks), never inside the bus's dispatch. Without a watcher the item waits, and
// registers as soon as one appears. Beside the item a small menu is exported (com.canonical.dbusmenu at kMenuPath)
// for trays that show their own menu on a right click; the item stays no menu itself (ItemIsMenu false), so a tray
// that activates it still sends Activate.
class StatusNotifierItem {
public:
    static constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
    static constexpr const char* kItemPath = "/StatusNotifierItem";
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
    static constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
    static constexpr const char* kMenuPath = "/MenuBar";

    // One icon size: width × height pixels, ARGB32 in network byte order, as the protocol carries them.
    struct Pixmap {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> argb;
        bool operator==(const Pixmap&) const = default;
    };
    struct Handlers {
        std::function<void(int x, int y)> activate;
        std::function<void(int x, int y)> secondaryActivate;
        std::function<void(int x, int y)> contextMenu;
        // The item entered or left a tray.
        std::function<void(bool inTray)> trayChanged;
        // The tray's menu: the entry at this index of the last setMenu was clicked.
        std::function<void(size_t index)> menuEntryClicked;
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
    // Sends NewIcon only when the pixmaps differ from those the tray has.
    void setIcon(std::vector<Pixmap> pixmaps);
    const std::vector<Pixmap>& icon() const;
    // The titles of the tray menu's entries, in order; the tray is told the layout changed.
    void setMenu(std::vector<std::string> titles);

    struct Impl;

private:
    explicit StatusNotifierItem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
