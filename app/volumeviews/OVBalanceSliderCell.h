#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/SliderCell.h"

#include <memory>

namespace ui {
class Image;
}

// The balance slider's look: a flat 4-point track, a one-point mark at its middle and a knob drawn from
// "balance_knob". Without that image nothing is drawn at all. The knob's x leaves out the frame's x (the track's
// does not), so with the cell frame at the view's origin the knob's centre lies over the value's point of the track.
class OVBalanceSliderCell : public ui::SliderCell {
public:
    static constexpr const char* kKnobImageName = "balance_knob";
    static constexpr double kTrackHeight = 4;
    static constexpr ui::Color kTrackColor = ui::Color::rgb(93 / 256.0, 101 / 256.0, 110 / 256.0);

    // Small, as the settings panel's slider is.
    OVBalanceSliderCell();

    const std::shared_ptr<ui::Image>& knobImage() const { return knobImage_; }
    void setKnobImage(std::shared_ptr<ui::Image> image) { knobImage_ = std::move(image); }

    // The track for a frame and the control's bounds, in unflipped coordinates; the knob image's size decides it.
    ui::Rect trackRect(const ui::Rect& frame, const ui::Rect& bounds) const;
    // The knob for the track and the position p (0 to 1) of the value in the range.
    ui::Rect knobRect(const ui::Rect& track, double position) const;

    void drawWithFrame(const ui::Rect& frame, ui::View* view) override;
    void drawKnob(const ui::Rect&) override {}
    void drawBarInside(const ui::Rect&, bool) override {}

private:
    std::shared_ptr<ui::Image> knobImage_;
};
