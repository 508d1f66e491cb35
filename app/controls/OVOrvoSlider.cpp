/*
 * Puts an `OVOrvoSliderCell` in place of the stock cell and forwards the appearance setters to it.
 * All constructors meet in the protected one, which installs the cell before anything else,
 * because the setters reach it through `orvoCell()`. Accessibility reads its percentage from the
 * cell as well.
 */
#include "app/controls/OVOrvoSlider.h"

#include "platform/foundation/Bundle.h"

#include <cmath>
#include <cstdio>

OVOrvoSlider::OVOrvoSlider(ui::Rect frame) : OVOrvoSlider(frame, std::make_shared<OVOrvoSliderCell>(), true) {}

OVOrvoSlider::OVOrvoSlider(ui::Rect frame, OVOrvoSliderCell::InterfaceFile)
    : OVOrvoSlider(frame, std::make_shared<OVOrvoSliderCell>(), false) {}

OVOrvoSlider::OVOrvoSlider(ui::Rect frame, std::shared_ptr<OVOrvoSliderCell> cell, bool fromCode) : ui::Slider(frame) {
    // This must come first: until the new cell is in, `orvoCell()` would cast the stock cell to a
    // class it is not.
    installCell(std::move(cell));
    if (fromCode) {
        setSliderTrackFillColor(ui::Color::black());
        setShouldAddStroke(true);
    }
}

void OVOrvoSlider::installCell(std::shared_ptr<OVOrvoSliderCell> cell) {
    // `old` points into the cell about to be replaced, so everything is copied before `setCell`.
    // The range goes in ahead of the value, so the value meets its proper limits.
    const ui::SliderCell* old = sliderCell();
    cell->setAction(old->action());
    cell->setTarget(old->target());
    cell->setMinValue(old->minValue());
    cell->setMaxValue(old->maxValue());
    cell->setFloatValue(old->floatValue());
    cell->setFocusRingType(old->focusRingType());
    setCell(std::move(cell));
}

OVOrvoSliderCell* OVOrvoSlider::orvoCell() const {
    return static_cast<OVOrvoSliderCell*>(cell().get());
}

void OVOrvoSlider::setUseAlternateGradient(bool alternate) {
    // The comparison is with the slider's own copy, so a change made directly on the cell is not
    // noticed here.
    if (alternate == useAlternateGradient_) {
        return;
    }
    useAlternateGradient_ = alternate;
    orvoCell()->setUseAlternateGradient(alternate);
}

void OVOrvoSlider::setDeactiveState(bool inactive) {
    orvoCell()->setDeactiveState(inactive);
}

void OVOrvoSlider::setHideKnob(bool hide) {
    orvoCell()->setHideKnob(hide);
}

void OVOrvoSlider::setShouldAddStroke(bool stroke) {
    orvoCell()->setShouldAddStroke(stroke);
}

void OVOrvoSlider::setSliderTrackFillColor(std::optional<ui::Color> color) {
    orvoCell()->setSliderTrackFillColor(color);
}

fnd::Value OVOrvoSlider::accessibilityValue() const {
    const double fraction = orvoCell()->valueFraction();
    // A fraction of 0.756 gives 75.6 and is read as "75 %".
    const long percent = static_cast<long>(std::trunc(fraction * 100));
    std::string word;
    if (!sliderAccessibilityValueKind_.empty()) {
        if (auto bundle = fnd::Bundle::main()) {
            word = bundle->localizedString(sliderAccessibilityValueKind_, "");
        }
    }
    char number[32];
    std::snprintf(number, sizeof number, "%ld %%", percent);
    // The word follows the percent sign directly, so any space between them has to come from the
    // localized string.
    return std::string(number) + word;
}

bool OVOrvoSlider::accessibilityPerformIncrement() {
    // The base class's result is not used: the change is announced and true returned on every
    // call.
    ui::Slider::accessibilityPerformIncrement();
    postAccessibilityValueChanged();
    return true;
}

bool OVOrvoSlider::accessibilityPerformDecrement() {
    ui::Slider::accessibilityPerformDecrement();
    postAccessibilityValueChanged();
    return true;
}
