#include "app/controls/OVAdaptiveGradientCenteredSlider.h"

#include "platform/ui/Action.h"

OVAdaptiveGradientCenteredSlider::OVAdaptiveGradientCenteredSlider(ui::Rect frame) : ui::Control(frame) {
    setWantsLayer(true);
    setUpSlider();
}

void OVAdaptiveGradientCenteredSlider::setUpSlider() {
    slider_ = std::make_shared<OVOrvoGradientSlider>(bounds());
    // A second cell with the defaults: no stroke and no track colour until one is set.
    auto cell = std::make_shared<OVOrvoGradientSliderCell>();
    cell->setUseEllipticalKnob(true);
    cell->setTrackHeight(6.0);
    slider_->setCell(cell);
    slider_->setMinValue(minValue_);
    slider_->setMaxValue(maxValue_);
    slider_->setDoubleValue(sliderModel_.value());
    slider_->setTarget(this);
    slider_->setAction(ui::Action("appKitSliderChanged:", &OVAdaptiveGradientCenteredSlider::appKitSliderChanged));
    slider_->setAutoresizingMask(kWidthSizable | kHeightSizable);
    addSubview(slider_);
}

void OVAdaptiveGradientCenteredSlider::applyValueRange() {
    if (slider_) {
        slider_->setMinValue(minValue_);
        slider_->setMaxValue(maxValue_);
    }
}

void OVAdaptiveGradientCenteredSlider::setMinValue(double value) {
    minValue_ = value;
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setMaxValue(double value) {
    maxValue_ = value;
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setNotchWidth(double width) {
    notchWidth_ = width;
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setNotchHeight(double height) {
    notchHeight_ = height;
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setTrackFillColor(ui::Color color) {
    sliderModel_.setTrackColor(color);
    slider_->setSliderTrackFillColor(color);
    slider_->display();
}

void OVAdaptiveGradientCenteredSlider::setUseAlternateGradient(bool alternate) {
    sliderModel_.setUseAlternateGradient(alternate);
    slider_->setUseAlternateGradient(alternate);
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setDeactiveState(bool inactive) {
    slider_->setDeactiveState(inactive);
    sliderModel_.setDeactiveState(inactive);
    applyValueRange();
}

void OVAdaptiveGradientCenteredSlider::setEnabled(bool enabled) {
    ui::Control::setEnabled(enabled);
    slider_->setEnabled(isEnabled());
    sliderModel_.setEnabled(isEnabled());
    sliderModel_.setDeactiveState(!isEnabled());
}

void OVAdaptiveGradientCenteredSlider::appKitSliderChanged(ui::Control* sender) {
    sliderModel_.setValue(sender->doubleValue());
    sendAction(action(), target());
}
