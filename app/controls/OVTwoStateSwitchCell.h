#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/SliderCell.h"

#include <memory>

// The cell of a two-position switch: a thin bar and a knob image. Its value mirrors the state (0 off, 1 on) and
// passes through the values between while the knob glides; image and bar colour change as the value crosses 0.75.
class OVTwoStateSwitchCell : public ui::SliderCell {
public:
    static constexpr double kLookThreshold = 0.75;

    OVTwoStateSwitchCell();

    int cellState() const { return cellState_; }
    void setCellState(int state);
    // Animated: the value glides there; otherwise it is set at once.
    void setCellState(int state, bool animated);

    std::shared_ptr<ui::Image> onStateImage() const { return onStateImage_; }
    void setOnStateImage(std::shared_ptr<ui::Image> image) { onStateImage_ = std::move(image); }
    std::shared_ptr<ui::Image> offStateImage() const { return offStateImage_; }
    void setOffStateImage(std::shared_ptr<ui::Image> image) { offStateImage_ = std::move(image); }
    bool isPressed() const { return highlighted_; }

    void ov_loadDefaultImages();
    std::shared_ptr<ui::Image> ov_sliderKnobImage() const;
    ui::Color ov_barcolor() const;
    ui::Rect sliderbarRect() const;

    ui::Rect knobRectFlipped(bool flipped) const override;
    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    void drawKnob(const ui::Rect& knobRect) override;
    bool startTrackingAt(ui::Point point, ui::View* view) override;
    void stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) override;

private:
    std::shared_ptr<ui::Image> onStateImage_;
    std::shared_ptr<ui::Image> offStateImage_;
    ui::Color barColor_;
    ui::Color barOnStateColor_;
    bool highlighted_ = false;
    int cellState_ = 0;
};
