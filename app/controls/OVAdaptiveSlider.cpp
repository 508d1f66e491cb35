/*
 * Wraps a slider with a two-colour cell, keeping the settings in its own fields and the value in a
 * model. Each setter for the range, colours or track height stores its field, and
 * applyConfiguration then copies them all down together. Changes of value travel up instead:
 * appKitSliderChanged puts the new value in the model, then sends the wrapper's own action.
 */
#include "app/controls/OVAdaptiveSlider.h"

#include "platform/ui/Action.h"

OVAdaptiveSlider::OVAdaptiveSlider(ui::Rect frame) : ui::Control(frame) {
    setWantsLayer(true);
    setUpSlider();
}

void OVAdaptiveSlider::setUpSlider() {
    auto cell = std::make_shared<OVCustomSliderCell>();
    cell->rightPathColor = unfillColor_;
    cell->leftPathColor = fillColor_;
    cell->useEllipticalKnob = true;
    cell->trackHeight = trackHeight_;
    slider_ = std::make_shared<ui::Slider>(bounds(), cell);
    slider_->setMinValue(minValue_);
    slider_->setMaxValue(maxValue_);
    slider_->setDoubleValue(sliderModel_.value());
    slider_->setTarget(this);
    slider_->setAction(ui::Action("appKitSliderChanged:", &OVAdaptiveSlider::appKitSliderChanged));
    // Fills the wrapper, as its edge constraints would.
    slider_->setAutoresizingMask(kWidthSizable | kHeightSizable);
    addSubview(slider_);
}

void OVAdaptiveSlider::applyConfiguration() {
    if (!slider_) {
        return;
    }
    slider_->setMinValue(minValue_);
    slider_->setMaxValue(maxValue_);
    // If the slider has been given a cell of another type, it still gets the range, but the
    // colours and track height are passed over.
    if (auto* cell = dynamic_cast<OVCustomSliderCell*>(slider_->cell().get())) {
        cell->rightPathColor = unfillColor_;
        cell->leftPathColor = fillColor_;
        cell->trackHeight = trackHeight_;
    }
}

void OVAdaptiveSlider::setMinValue(double value) {
    minValue_ = value;
    applyConfiguration();
}

void OVAdaptiveSlider::setMaxValue(double value) {
    // The value itself is not rewritten here: setMaxValue(2.0) on a new slider only widens the
    // range from 0 to 1 into 0 to 2.
    maxValue_ = value;
    applyConfiguration();
}

void OVAdaptiveSlider::setFillColor(ui::Color color) {
    fillColor_ = color;
    applyConfiguration();
}

void OVAdaptiveSlider::setUnfillColor(ui::Color color) {
    unfillColor_ = color;
    applyConfiguration();
}

void OVAdaptiveSlider::setTrackHeight(double height) {
    trackHeight_ = height;
    applyConfiguration();
}

void OVAdaptiveSlider::setEnabled(bool enabled) {
    ui::Control::setEnabled(enabled);
    slider_->setEnabled(isEnabled());
    sliderModel_.setEnabled(isEnabled());
    // The inactive flag is the reverse of enabled, so once the control is disabled the model holds
    // enabled false and inactive true.
    sliderModel_.setDeactiveState(!isEnabled());
}

void OVAdaptiveSlider::appKitSliderChanged(ui::Control* sender) {
    sliderModel_.setValue(sender->doubleValue());
    sendAction(action(), target());
}
