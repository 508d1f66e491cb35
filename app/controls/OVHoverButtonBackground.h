#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// A button on a rounded fill that changes colour under the pointer at once; the title sits 1 point above centre.
// The tracking area is made once, over the bounds of the first update.
class OVHoverButtonBackground : public ui::Button {
public:
    explicit OVHoverButtonBackground(ui::Rect frame = {});
    ~OVHoverButtonBackground() override;

    ui::Color normalColor() const { return normalColor_; }
    void setNormalColor(ui::Color color) { normalColor_ = color; }
    ui::Color hoverColor() const { return hoverColor_; }
    void setHoverColor(ui::Color color) { hoverColor_ = color; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    bool isHovered() const { return isHovered_; }
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }

    void drawRect(const ui::Rect& dirtyRect) override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    ui::Color normalColor_;
    ui::Color hoverColor_;
    std::shared_ptr<ui::TrackingArea> trackingArea_;
    bool isHovered_ = false;
    double cornerRadius_ = 4.0;
    double offset_ = 8.0;
};
