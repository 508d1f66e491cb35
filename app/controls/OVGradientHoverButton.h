#pragma once

#include "app/controls/OVGradientButton.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// A gradient button shown as a thin gradient ring that fills under the pointer. Its tracking area is rebuilt with
// every tracking update, so it follows the button's size.
class OVGradientHoverButton : public OVGradientButton {
public:
    explicit OVGradientHoverButton(ui::Rect frame = {}) : OVGradientButton(frame) {}
    ~OVGradientHoverButton() override;

    bool isHovered() const { return isHovered_; }
    double borderWidth() const { return borderWidth_; }
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }

    void drawRect(const ui::Rect& dirtyRect) override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    std::shared_ptr<ui::TrackingArea> trackingArea_;
    bool isHovered_ = false;
    double borderWidth_ = 1.0;
};
