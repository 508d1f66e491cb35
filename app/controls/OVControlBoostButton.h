#pragma once

#include "app/controls/OVControlBoostButtonDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// A plain-looking button that tells its delegate when the pointer enters it. The tracking area is made once over
// the bounds at creation.
class OVControlBoostButton : public ui::Button {
public:
    explicit OVControlBoostButton(ui::Rect frame = {});
    ~OVControlBoostButton() override;

    std::shared_ptr<OVControlBoostButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVControlBoostButtonDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<ui::TrackingArea>& mouseTrackingArea() const { return mouseTrackingArea_; }

    void mouseEntered(const ui::Event& event) override;

private:
    std::weak_ptr<OVControlBoostButtonDelegate> delegate_;
    std::shared_ptr<ui::TrackingArea> mouseTrackingArea_;
};
