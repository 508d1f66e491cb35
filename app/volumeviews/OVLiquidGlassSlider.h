#pragma once

#include "platform/ui/Slider.h"

// The glass-look slider some rows show instead of the drawn one. Here it is an ordinary slider: the look it stands
// for is the desktop's own, so the rows keep it only to have the same fields wherever they are filled.
class OVLiquidGlassSlider : public ui::Slider {
public:
    using ui::Slider::Slider;
};
