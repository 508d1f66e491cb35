#pragma once

#include "platform/ui/SliderCell.h"

// A simple slider look from interface files: a 4-point dark grey track with a blue filled part (grey while
// disabled), and no knob while disabled. An empty range fills nothing.
class OVVolumeSliderCell : public ui::SliderCell {
public:
    using ui::SliderCell::SliderCell;

    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    void drawKnob(const ui::Rect& knobRect) override;
};
