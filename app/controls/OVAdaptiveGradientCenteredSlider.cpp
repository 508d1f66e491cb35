/*
 * Sets up the shared slider wrapper with a gradient slider and a lower end of -1, which with the
 * default upper end of 1 puts 0 in the middle. The base builds and wires the inner slider, and
 * this class keeps a second, typed pointer to that same object. Changes of look go to both the
 * model and the inner slider, then the range is written again.
 */
#include "app/controls/OVAdaptiveGradientCenteredSlider.h"

#include "app/controls/OVOrvoGradientSliderCell.h"

// A second cell with the defaults: no stroke and no track colour until one is set.
OVAdaptiveGradientCenteredSlider::OVAdaptiveGradientCenteredSlider(ui::Rect frame)
    : OVAdaptiveGradientSlider(frame,
                               std::make_shared<OVOrvoGradientSlider>(ui::Rect(0, 0, frame.width(), frame.height())),
                               std::make_shared<OVOrvoGradientSliderCell>(), -1.0),
      gradientSlider_(std::static_pointer_cast<OVOrvoGradientSlider>(OVAdaptiveGradientSlider::slider())) {}

void OVAdaptiveGradientCenteredSlider::setNotchWidth(double width) {
    notchWidth_ = width;
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setNotchHeight(double height) {
    notchHeight_ = height;
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setUseAlternateGradient(bool alternate) {
    sliderModel().setUseAlternateGradient(alternate);
    gradientSlider_->setUseAlternateGradient(alternate);
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setDeactiveState(bool inactive) {
    gradientSlider_->setDeactiveState(inactive);
    sliderModel().setDeactiveState(inactive);
    applyValueRange();
}
