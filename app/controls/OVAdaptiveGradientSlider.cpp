/*
 * Wraps an inner slider in a control that keeps the value in a model. The public constructor hands
 * a plain slider to the protected one, which a subclass can call with its own slider, cell and
 * lower end. A change in the inner slider arrives at appKitSliderChanged and goes on to the model
 * and the control's target, while the range flows the other way, from the fields here down to the
 * slider.
 */
#include "app/controls/OVAdaptiveGradientSlider.h"

#include "platform/ui/Action.h"

OVAdaptiveGradientSlider::OVAdaptiveGradientSlider(ui::Rect frame)
    : OVAdaptiveGradientSlider(frame, std::make_shared<OVOrvoSlider>(ui::Rect(0, 0, frame.width(), frame.height())),
                               std::make_shared<OVOrvoSliderCell>(), 0.0) {}

OVAdaptiveGradientSlider::OVAdaptiveGradientSlider(ui::Rect frame, std::shared_ptr<OVOrvoSlider> slider,
                                                   std::shared_ptr<OVOrvoSliderCell> cell, double minValue)
    : ui::Control(frame), slider_(std::move(slider)), minValue_(minValue) {
    setWantsLayer(true);
    cell->setUseEllipticalKnob(true);
    cell->setTrackHeight(6.0);
    slider_->setCell(cell);
    // The range goes in before the value, so the starting value meets the real ends, such as -1 to
    // 1 in the centred variant.
    applyValueRange();
    slider_->setDoubleValue(sliderModel_.value());
    slider_->setTarget(this);
    slider_->setAction(ui::Action("appKitSliderChanged:", &OVAdaptiveGradientSlider::appKitSliderChanged));
    // Covers the whole control, as its edge constraints would.
    slider_->setAutoresizingMask(kWidthSizable | kHeightSizable);
    addSubview(slider_);
}

void OVAdaptiveGradientSlider::applyValueRange() {
    if (slider_) {
        slider_->setMinValue(minValue_);
        slider_->setMaxValue(maxValue_);
    }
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
    // Reads isEnabled() back instead of using the argument, so the inner slider and the model
    // follow the state the base control reports.
    slider_->setEnabled(isEnabled());
    sliderModel_.setEnabled(isEnabled());
    sliderModel_.setDeactiveState(!isEnabled());
}

void OVAdaptiveGradientSlider::appKitSliderChanged(ui::Control* sender) {
    // Written first so that a receiver of the action finds the new value in the model: at 0.7, the
    // model holds 0.7 before sendAction runs.
    sliderModel_.setValue(sender->doubleValue());
    sendAction(action(), target());
}
