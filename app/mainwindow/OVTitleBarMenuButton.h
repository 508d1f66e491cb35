#pragma once

#include "platform/ui/PopUpButton.h"

#include <functional>

// The title bar's main-menu button: a pull-down whose face is its first item's image, telling its owner when its
// menu opens and when it has closed (the chosen item's action has run by then).
class OVTitleBarMenuButton : public ui::PopUpButton {
public:
    explicit OVTitleBarMenuButton(ui::Rect frame = {}) : ui::PopUpButton(frame, true) {}

    void setMenuWillOpen(std::function<void()> handler) { menuWillOpen_ = std::move(handler); }
    void setMenuDidClose(std::function<void()> handler) { menuDidClose_ = std::move(handler); }

    void performClick(ui::ActionTarget* sender) override;
    void drawRect(const ui::Rect& dirtyRect) override;

protected:
    void didFinishTracking(ui::Point point, bool inside) override;

private:
    void presentMenu();

    std::function<void()> menuWillOpen_;
    std::function<void()> menuDidClose_;
};
