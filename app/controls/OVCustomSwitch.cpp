/*
 * Runs a switch made of a track layer and a thumb layer. The constructor builds both and calls
 * animateKnob, which gives them the look for the current state. Mouse-down and Space go through
 * toggle; mouse-up only ends the pressed look and changes no state.
 */
#include "app/controls/OVCustomSwitch.h"

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Transaction.h"

OVCustomSwitch::OVCustomSwitch(ui::Rect) : ui::Control(ui::Rect(0, 0, 38, 20)) {
    setUpLayers();
}

void OVCustomSwitch::setUpLayers() {
    setWantsLayer(true);
    ui::Rect b = bounds();
    trackLayer_->setFrame(b);
    trackLayer_->setCornerRadius(b.size.height / 2.0);
    // Added before the thumb, so that the thumb lies on top.
    layer()->addSublayer(trackLayer_);
    // The thumb is its background and corner radius; it needs no path of its own.
    thumbLayer_->setBackgroundColor(ui::Color::whiteColor());
    // Half the thumb height that animateKnob uses, (20 - 2) / 2 = 9, so the ends are half circles;
    // change both together.
    thumbLayer_->setCornerRadius((frame().size.height - 2.0) / 2.0);
    thumbLayer_->setShadowColor(ui::Color::black());
    thumbLayer_->setShadowOpacity(0.2);
    thumbLayer_->setShadowOffset({0, 1});
    thumbLayer_->setShadowRadius(1.0);
    layer()->addSublayer(thumbLayer_);
    // Sets the thumb's first frame and the track's first colour, which the lines above leave out.
    animateKnob();
}

void OVCustomSwitch::animateKnob() {
    ui::Transaction::begin();
    ui::Transaction::setAnimationDuration(kAnimationDuration);
    double thumbHeight = frame().size.height - 2.0;
    // At 38 by 20 the thumb is 22.8 by 18, with x = 1.5 when off and 38 - 22.8 - 1.5 = 13.7 when
    // on.
    double thumbWidth = 0.6 * frame().size.width;
    double y = (bounds().size.height - thumbHeight) / 2.0;
    if (isOn_) {
        trackLayer_->setBackgroundColor(onColor_);
        thumbLayer_->setFrame({bounds().size.width - thumbWidth - 1.5, y, thumbWidth, thumbHeight});
        onIndicator_->setOpacity(1.0);
        offIndicator_->setOpacity(0.0);
    } else {
        trackLayer_->setBackgroundColor(offColor_);
        thumbLayer_->setFrame({1.5, y, thumbWidth, thumbHeight});
        onIndicator_->setOpacity(0.0);
        offIndicator_->setOpacity(1.0);
    }
    ui::Transaction::commit();
}

void OVCustomSwitch::toggle() {
    isOn_ = !isOn_;
    animateKnob();
    // Sent last, so a receiver that reads isOn gets the new state.
    sendAction();
}

void OVCustomSwitch::mouseDown(const ui::Event&) {
    toggle();
    ui::Transaction::begin();
    ui::Transaction::setAnimationDuration(kAnimationDuration);
    thumbLayer_->setTransform(ui::AffineTransform::scaling(0.95, 0.95));
    ui::Transaction::commit();
}

void OVCustomSwitch::mouseUp(const ui::Event&) {
    thumbLayer_->setTransform(ui::AffineTransform::identity());
}

bool OVCustomSwitch::canBecomeKeyView() const {
    return isEnabled() && !refusesFirstResponder();
}

void OVCustomSwitch::keyDown(const ui::Event& event) {
    // Other keys, and Space on a disabled switch, go on to the base class.
    if (event.keyCode() == ui::KeyCodes::kSpace && isEnabled()) {
        toggle();
        return;
    }
    ui::Control::keyDown(event);
}
