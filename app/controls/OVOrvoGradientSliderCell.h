#pragma once

#include "app/controls/OVOrvoSliderCell.h"

// The cell of a slider whose value swings around a centre (an intensity, a gain in dB): the fill runs from the
// track's middle towards the knob, a 2-point mark shows the middle, and the end of a drag has a notification of its
// own.
class OVOrvoGradientSliderCell : public OVOrvoSliderCell {
public:
    static constexpr const char* kIntensitySliderMouseUpNotification = "IntensitySliderMouseUpNotification";

    using OVOrvoSliderCell::OVOrvoSliderCell;

    // Always the inset geometry.
    ui::Rect sliderbarRect() const override;
    // Where a value lies along the track (the start for an empty range).
    double locationForValue(double value) const;

    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    // Works out its own extent; the argument is not used.
    void drawRectFromStartToKnob(double end) override;
    void drawKnob(const ui::Rect& knobRect) override;
    void stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) override;
};
