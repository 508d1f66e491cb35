#pragma once

#include "platform/ui/StatusNotifierItem.h"
#include "platform/ui/testsupport/FakeBusPeer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::test {

// A desktop tray (StatusNotifierHost) on a test's private bus: registers with the watcher (again whenever a watcher
// appears), clicks items as a tray does and reads what a tray reads of them — properties, icon pixmaps and the
// exported menu (com.canonical.dbusmenu) — counting the items' NewIcon and the menus' LayoutUpdated signals.
// Clicks are sent without waiting; reads turn the main run loop until the answer is in (10 s at most), so the item,
// which lives on that loop, can answer. `item` is an item's bus name, as FakeStatusNotifierWatcher lists them.
class FakeStatusNotifierHost {
public:
    struct MenuEntry {
        int32_t id = 0;
        std::string label;
        bool enabled = true;
        bool visible = true;
    };

    explicit FakeStatusNotifierHost(const std::string& busAddress);
    ~FakeStatusNotifierHost();
    FakeStatusNotifierHost(const FakeStatusNotifierHost&) = delete;
    FakeStatusNotifierHost& operator=(const FakeStatusNotifierHost&) = delete;

    bool isConnected() const { return peer_.isConnected(); }

    // Clicks at (x, y), pixels from the primary screen's top-left.
    void activate(const std::string& item, int x, int y);
    void secondaryActivate(const std::string& item, int x, int y);
    void contextMenu(const std::string& item, int x, int y);

    // Properties of the item ("" or false when it does not answer).
    std::string stringProperty(const std::string& item, const std::string& name);
    bool boolProperty(const std::string& item, const std::string& name);
    std::string menuPath(const std::string& item);
    std::vector<StatusNotifierItem::Pixmap> iconPixmaps(const std::string& item);
    int newIconCount() const { return newIcons_->load(); }

    // The menu's entries below its root, as GetLayout gives them; empty when there is no menu.
    std::vector<MenuEntry> menuEntries(const std::string& item);
    int layoutUpdatedCount() const { return layoutUpdates_->load(); }
    // Sends the "clicked" event for an entry (its id from menuEntries) without waiting.
    void clickMenuEntry(const std::string& item, int32_t id);
    // AboutToShow for an entry: whether the menu says it needs reading again; nullopt on an error reply.
    std::optional<bool> aboutToShow(const std::string& item, int32_t id);

private:
    void click(const std::string& item, const char* method, int x, int y);

    std::string name_;
    std::shared_ptr<std::atomic<int>> newIcons_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> layoutUpdates_ = std::make_shared<std::atomic<int>>(0);
    // Last, so that its thread stops before what it writes goes.
    FakeBusPeer peer_;
};

} // namespace ui::test
