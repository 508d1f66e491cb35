#pragma once

#include "platform/ui/ActionTarget.h"

#include <memory>

namespace ui {
class StatusBar;
class StatusItem;
} // namespace ui

// The program's item in the status bar. This one draws the first boost level's icon and opens the main window when
// clicked; the status menu replaces it in place with the one that opens the menu.
class OVStatusItemController : public ui::ActionTarget, public std::enable_shared_from_this<OVStatusItemController> {
public:
    static constexpr const char* kNormalImage = "1_Normal";
    static constexpr const char* kClickedImage = "1_Clicked";

    // In the system status bar, or in `bar` (tests).
    OVStatusItemController();
    explicit OVStatusItemController(ui::StatusBar& bar);
    ~OVStatusItemController() override;

    // Run once, right after the controller is made: the item (variable length, highlighting), its icon and its
    // click.
    void setUpStatusItem();
    const std::shared_ptr<ui::StatusItem>& statusItem() const { return statusItem_; }
    // The click: opens the main window.
    void togglePopover(ui::ActionTarget* sender);
    // Sends the status window's session report.
    void reportSessionState();

private:
    ui::StatusBar* bar_;
    std::shared_ptr<ui::StatusItem> statusItem_;
};
