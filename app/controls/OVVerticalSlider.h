#pragma once

#include "app/controls/OVVerticalSliderCell.h"

#include "platform/ui/Slider.h"

// The effects panel's upright pitch slider: it replaces its cell once, when made, with an `OVVerticalSliderCell`
// given the slider's colours and bar width, and draws y-up so the fill grows from the bottom.
class OVVerticalSlider : public ui::Slider {
public:
    explicit OVVerticalSlider(ui::Rect frame = {});

    OVVerticalSliderCell* verticalCell() const;
    bool isFlipped() const override { return false; }

    const ui::Color fillColor = ui::Color::rgb(0.2265625, 0.359375, 0.578125);
    const ui::Color unFillColor = ui::Color::rgb(0.3203125, 0.3203125, 0.3203125, 0.8);
    const double sliderWidth = 2.0;
};
