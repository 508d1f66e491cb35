/*
 * Both constructors hand the base class a gradient cell, differing only in whether the in-code
 * defaults are applied.
 */
#include "app/controls/OVOrvoGradientSlider.h"

OVOrvoGradientSlider::OVOrvoGradientSlider(ui::Rect frame)
    : OVOrvoSlider(frame, std::make_shared<OVOrvoGradientSliderCell>(), true) {}

OVOrvoGradientSlider::OVOrvoGradientSlider(ui::Rect frame, OVOrvoSliderCell::InterfaceFile)
    : OVOrvoSlider(frame, std::make_shared<OVOrvoGradientSliderCell>(), false) {}

// The cast is unchecked: it holds only while the installed cell is an `OVOrvoGradientSliderCell`.
OVOrvoGradientSliderCell* OVOrvoGradientSlider::gradientCell() const {
    return static_cast<OVOrvoGradientSliderCell*>(cell().get());
}
