#pragma once

#include "app/controls/OVCardBackgroundViewDelegate.h"
#include "app/controls/OVDismissalMonitors.h"

#include "platform/ui/VisualEffectView.h"

#include <memory>

// A frosted card: a dark visual-effect view blended within the window, corners of 4, under a white tint of alpha
// 0.1 that keeps the size the card had when it was made. A click outside it or any plain Escape asks the delegate
// whether to dismiss; unlike the product's original, the card also removes its monitors when it goes.
class OVCardView : public ui::VisualEffectView {
public:
    explicit OVCardView(ui::Rect frame = {});
    ~OVCardView() override;

    std::weak_ptr<OVCardBackgroundViewDelegate> clickDelegate() const { return clickDelegate_; }
    void setClickDelegate(std::weak_ptr<OVCardBackgroundViewDelegate> delegate) {
        clickDelegate_ = std::move(delegate);
    }

    void viewWillDismiss() { ov_removeEventMonitors(); }
    void ov_addEventMonitors() { monitors_.add(); }
    void ov_removeEventMonitors() { monitors_.remove(); }
    bool hasEventMonitors() const { return monitors_.isInstalled(); }

    void mouseDown(const ui::Event&) override {}

private:
    bool ask();

    std::weak_ptr<OVCardBackgroundViewDelegate> clickDelegate_;
    OVDismissalMonitors monitors_;
};
