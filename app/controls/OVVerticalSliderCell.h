#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/SliderCell.h"

#include <memory>

// The pitch control's cell: a thin bar filled from the bottom up to the value, with the picture "pitch_slider" as
// its knob. The picture's height is kept free in the drawing rectangle (half below, half above); on systems from 26
// on bar and knob sit 12 points further left. Without the picture the geometry takes it as zero-sized and no knob is
// drawn. An empty range draws at fraction 0.
class OVVerticalSliderCell : public ui::SliderCell {
public:
    static constexpr const char* kKnobImageName = "pitch_slider";

    OVVerticalSliderCell();

    std::shared_ptr<ui::Image> knobImage;
    ui::Color fillColor = ui::Color::white(0.99609375);
    ui::Color unFillColor = ui::Color::red();
    double sliderWidth = 2.0;
    double offset26 = 12.0;

    ui::Rect drawingRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect knobRectFlipped(bool flipped) const override;
    // The value whose knob picture is centred on the point, so a drag moves the picture it grabbed.
    double valueForPoint(ui::Point point, const ui::Rect& bounds, bool flipped) const override;
    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    void drawKnob(const ui::Rect& knobRect) override;
    bool continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) override;

private:
    ui::Size imageSize() const;
    double shift() const;
};
