#include "app/controls/OVAdaptiveGradientSlider.h"

#include "platform/ui/Action.h"

OVAdaptiveGradientSlider::OVAdaptiveGradientSlider(ui::Rect frame) : ui::Control(frame) {
    setWantsLayer(true);
    slider_ = std::make_shared<OVOrvoSlider>(bounds());
    auto cell = std::make_shared<OVOrvoSliderCell>();
    cell->setUseEllipticalKnob(true);
    cell->setTrackHeight(6.0);
    slider_->setCell(cell);
    slider_->setMinValue(minValue_);
    slider_->setMaxValue(maxValue_);
    slider_->setDoubleValue(sliderModel_.value());
    slider_->setTarget(this);
    slider_->setAction(ui::Action("appKitSliderChanged:", &OVAdaptiveGradientSlider::appKitSliderChanged));
    // Covers the whole control, as its edge constraints would.
    slider_->setAutoresizingMask(kWidthSizable | kHeightSizable);
    addSubview(slider_);
}

void OVAdaptiveGradientSlider::applyValueRange() {
    slider_->setMinValue(minValue_);
    slider_->setMaxValue(maxValue_);
}

void OVAdaptiveGradientSlider::setMinValue(double value) {
    minValue_ = value;
    applyValueRange();
}

void OVAdaptiveGradientSlider::setMaxValue(double value) {
    maxValue_ = value;
    applyValueRange();
}

void OVAdaptiveGradientSlider::setTrackFillColor(ui::Color color) {
    sliderModel_.setTrackColor(color);
    slider_->setSliderTrackFillColor(color);
    slider_->display();
}

void OVAdaptiveGradientSlider::setEnabled(bool enabled) {
    ui::Control::setEnabled(enabled);
    slider_->setEnabled(isEnabled());
    sliderModel_.setEnabled(isEnabled());
    sliderModel_.setDeactiveState(!isEnabled());
}

void OVAdaptiveGradientSlider::appKitSliderChanged(ui::Control* sender) {
    sliderModel_.setValue(sender->doubleValue());
    sendAction(action(), target());
}
