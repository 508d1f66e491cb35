/*
 * Gives a slider its gradient-filled cell at construction. Both constructors end in
 * installFullBassCell, which copies the settings of the cell the base slider holds into a new cell
 * and puts that in its place.
 */
#include "app/effectsui/OVFullBassSlider.h"

OVFullBassSlider::OVFullBassSlider(ui::Rect frame) : ui::Slider(frame) {
    installFullBassCell();
}

OVFullBassSlider::OVFullBassSlider(ui::Rect frame, std::shared_ptr<ui::SliderCell> decoded)
    : ui::Slider(frame, std::move(decoded)) {
    installFullBassCell();
}

ui::Gradient OVFullBassSlider::fullBassGradient() {
    return *ui::Gradient::withColorsAndLocations({
        {ui::Color::rgb(0.1875, 0.41796875, 0.99609375), 0},
        {ui::Color::rgb(0.65625, 0, 0.9609375), 0.59},
        {ui::Color::rgb(0.92578125, 0.015625, 0.48828125), 1},
    });
}

OVFullBassSliderCell* OVFullBassSlider::fullBassCell() const {
    // Null when the slider's current cell is of another type, so callers must check.
    return dynamic_cast<OVFullBassSliderCell*>(cell().get());
}

void OVFullBassSlider::installFullBassCell() {
    const ui::SliderCell* old = sliderCell();
    if (!old) {
        return;
    }
    gradientColor_ = fullBassGradient();
    auto cell = std::make_shared<OVFullBassSliderCell>();
    cell->setAction(old->action());
    cell->setTarget(old->target());
    // The range goes in before the value, so that the value meets the limits it belongs to.
    cell->setMinValue(old->minValue());
    cell->setMaxValue(old->maxValue());
    // The double alone: copying the float after it, too, would round the value the file gave.
    cell->setDoubleValue(old->doubleValue());
    cell->setFocusRingType(old->focusRingType());
    cell->setContinuous(old->isContinuous());
    cell->setEnabled(old->isEnabled());
    cell->gradientColor = gradientColor_;
    // Last, because old is a bare pointer into the cell that this call replaces.
    setCell(std::move(cell));
}
