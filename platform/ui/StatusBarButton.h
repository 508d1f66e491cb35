#pragma once

#include "platform/ui/Button.h"

namespace ui {

class StatusItem;

// The button of a status-bar item: an image (template images take the bar's colour) and an alternate image shown
// while it is highlighted; target and action as any button's. When its item has a menu, a click opens the menu.
class StatusBarButton : public Button {
public:
    StatusBarButton(Rect frame, StatusItem& item);

    StatusItem& statusItem() const { return item_; }
    void setImage(std::shared_ptr<Image> image) override;
    void setAlternateImage(std::shared_ptr<Image> image) override;
    void mouseDown(const Event& event) override;
    void performClick(ActionTarget* sender) override;
    Size intrinsicContentSize() const override;

private:
    StatusItem& item_;
};

} // namespace ui
