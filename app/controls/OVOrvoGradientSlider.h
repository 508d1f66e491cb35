#pragma once

#include "app/controls/OVOrvoGradientSliderCell.h"
#include "app/controls/OVOrvoSlider.h"

// The centre-based variant of the product's slider (intensity, pre-amp gain), with an `OVOrvoGradientSliderCell`.
class OVOrvoGradientSlider : public OVOrvoSlider {
public:
    explicit OVOrvoGradientSlider(ui::Rect frame = {});
    OVOrvoGradientSlider(ui::Rect frame, OVOrvoSliderCell::InterfaceFile);

    OVOrvoGradientSliderCell* gradientCell() const;
};
