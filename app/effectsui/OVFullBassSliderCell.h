#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/SliderCell.h"

#include <optional>

// The cell of `OVFullBassSlider`: a 3-point track, the gradient from the track's start up to the knob's centre, and
// a 12-point round knob; disabled, the filled part turns brown and the track black.
class OVFullBassSliderCell : public ui::SliderCell {
public:
    static constexpr double kTrackHeight = 3;
    static constexpr double kKnobDiameter = 12;

    OVFullBassSliderCell() = default;

    // The filled part while enabled; the slider sets it.
    std::optional<ui::Gradient> gradientColor;
    ui::Color fillDisableColor = ui::Color::rgb(0.6, 0.4, 0.2);
    ui::Color unFillDisableColor = ui::Color::black();
    ui::Color unFillActiveColor = ui::Color::whiteColor();
    ui::Color knobActiveFillColor = ui::Color::whiteColor();
    ui::Color knobDisableFillColor = ui::Color::whiteColor();

    void drawKnob(const ui::Rect& knobRect) override;
    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    // Redraws at once, so disabling shows without waiting for another change.
    void setEnabled(bool enabled) override;
    bool continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) override;
};
