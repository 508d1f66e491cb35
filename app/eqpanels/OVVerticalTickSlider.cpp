/*
 * Connects the level slider to its tick cell and to the panel that owns it. Construction swaps the
 * inherited cell for a tick cell, which calls back here before a drag, and the question goes on to
 * the delegate. Ghost values are kept both here and in the cell, so a later cell swap does not
 * lose them.
 */
#include "app/eqpanels/OVVerticalTickSlider.h"

#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

// The base class has set up its own cell by now, so the swap can copy from it.
OVVerticalTickSlider::OVVerticalTickSlider(ui::Rect frame) : OVVerticalSlider(frame) {
    ovInitialize();
}

OVVerticalTickSlider::~OVVerticalTickSlider() {
    // A cell kept alive by someone else must not call back into a slider that is gone.
    if (OVVerticalTickSliderCell* cell = tickCell()) {
        cell->setDelegate(nullptr);
    }
}

void OVVerticalTickSlider::ovInitialize() {
    const ui::SliderCell* old = sliderCell();
    auto cell = std::make_shared<OVVerticalTickSliderCell>();
    if (old) {
        cell->setAction(old->action());
        cell->setTarget(old->target());
        // The range goes in before the value, so the value is not set against a fresh cell's
        // default range.
        cell->setMinValue(old->minValue());
        cell->setMaxValue(old->maxValue());
        cell->setFloatValue(old->floatValue());
        cell->setTickMarkPosition(old->tickMarkPosition());
        cell->setNumberOfTickMarks(old->numberOfTickMarks());
        cell->setAllowsTickMarkValuesOnly(old->allowsTickMarkValuesOnly());
    }
    // These come from the slider's own fields, since the cell being replaced may be a plain one
    // without ghosts.
    cell->setGhostMinValue(ghostMinValue_);
    cell->setGhostMaxValue(ghostMaxValue_);
    cell->setDelegate(this);
    // Must come before setCell, after which tickCell() returns the new cell and the old one would
    // keep its pointer to this slider.
    if (auto* previous = tickCell()) {
        previous->setDelegate(nullptr);
    }
    setCell(std::move(cell));
}

OVVerticalTickSliderCell* OVVerticalTickSlider::tickCell() const {
    return dynamic_cast<OVVerticalTickSliderCell*>(cell().get());
}

void OVVerticalTickSlider::setGhostMinValue(float value) {
    ghostMinValue_ = value;
    if (auto* cell = tickCell()) {
        cell->setGhostMinValue(value);
    }
    setNeedsDisplay(true);
}

void OVVerticalTickSlider::setGhostMaxValue(float value) {
    ghostMaxValue_ = value;
    if (auto* cell = tickCell()) {
        cell->setGhostMaxValue(value);
    }
    setNeedsDisplay(true);
}

bool OVVerticalTickSlider::shouldMoveTickSlider() {
    auto delegate = delegate_.lock();
    // No delegate, or one that has since been destroyed, counts as a refusal.
    return delegate && delegate->shouldEnableTickSlider();
}

void OVVerticalTickSlider::keyDown(const ui::Event& event) {
    // The level moves by drag only: a stray arrow key must not shift every band.
    auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    if (event.keyCode() == ui::KeyCodes::kReturn) {
        delegate->saveEdit();
    } else if (event.keyCode() == ui::KeyCodes::kEscape) {
        delegate->cancelEdit();
    }
}

bool OVVerticalTickSlider::accessibilityPerformIncrement() {
    // Locked once for the whole step, so the same delegate hears both begin and end, even if it is
    // replaced in between. The end is sent whether or not the step succeeded.
    auto delegate = delegate_.lock();
    if (delegate) {
        delegate->verticalSlideracessibilityChangeBegan();
    }
    const bool result = OVVerticalSlider::accessibilityPerformIncrement();
    if (delegate) {
        delegate->verticalSlideracessibilityChangeEnded();
    }
    return result;
}

bool OVVerticalTickSlider::accessibilityPerformDecrement() {
    auto delegate = delegate_.lock();
    if (delegate) {
        delegate->verticalSlideracessibilityChangeBegan();
    }
    const bool result = OVVerticalSlider::accessibilityPerformDecrement();
    if (delegate) {
        delegate->verticalSlideracessibilityChangeEnded();
    }
    return result;
}
