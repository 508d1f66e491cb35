#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <memory>

class OVStatusViewController;

namespace ui {
class ActionTarget;
class TableView;
class View;
} // namespace ui

// The status menu's mini player and the per-application list (header and list rows). Main thread only.
class OVStatusPlayerSection {
public:
    explicit OVStatusPlayerSection(OVStatusViewController& owner);
    ~OVStatusPlayerSection();

    // The mini player ("miniPlayerCell").
    std::shared_ptr<ui::View> makeMiniPlayerRow(ui::TableView& table);
    // The player notifications the owner observes.
    void refreshPrevNext();
    void playbackDidCompleted();
    void playbackStateChange(const fnd::NotificationCenter::Notification& notification);
    void updateProgressUI(const fnd::NotificationCenter::Notification& notification);
    // The per-application header ("OtherAppsHeader") and list ("AppListCell").
    std::shared_ptr<ui::View> makeAppListHeader(ui::TableView& table);
    std::shared_ptr<ui::View> makeAppListRow(ui::TableView& table);
    // Drops the list controllers (tear-down).
    void tearDown();

private:
    OVStatusViewController& owner_;
};
