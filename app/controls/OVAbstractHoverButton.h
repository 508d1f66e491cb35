#pragma once

#include "app/controls/OVHoverButtonDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// A button that knows whether the pointer is over it and tells its delegate; the tracking area follows its size,
// and a button shown again starts un-hovered.
class OVAbstractHoverButton : public ui::Button {
public:
    explicit OVAbstractHoverButton(ui::Rect frame = {});
    ~OVAbstractHoverButton() override;

    bool mouseHover() const { return mouseHover_; }
    virtual void setMouseHover(bool hover);
    std::shared_ptr<OVHoverButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVHoverButtonDelegate> delegate) { delegate_ = std::move(delegate); }

    // Replaces the tracking area with one over the current bounds.
    void ov_updateTrackingArea();
    const std::shared_ptr<ui::TrackingArea>& mouseTrackingArea() const { return mouseTrackingArea_; }

    void setFrameSize(ui::Size size) override;
    void viewDidUnhide() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    bool allowsVibrancy() const override;

private:
    bool mouseHover_ = false;
    std::weak_ptr<OVHoverButtonDelegate> delegate_;
    std::shared_ptr<ui::TrackingArea> mouseTrackingArea_;
};
