/*
 * Copies action, target, range and value from the stock cell before replacing it, then adds
 * colours and bar width from the slider's own members, which are initialised before the
 * constructor body runs.
 */
#include "app/controls/OVVerticalSlider.h"

OVVerticalSlider::OVVerticalSlider(ui::Rect frame) : ui::Slider(frame) {
    const ui::SliderCell* old = sliderCell();
    auto cell = std::make_shared<OVVerticalSliderCell>();
    cell->setAction(old->action());
    cell->setTarget(old->target());
    cell->setMinValue(old->minValue());
    cell->setMaxValue(old->maxValue());
    cell->setFloatValue(old->floatValue());
    cell->fillColor = fillColor;
    cell->unFillColor = unFillColor;
    cell->sliderWidth = sliderWidth;
    setCell(std::move(cell));
}

OVVerticalSliderCell* OVVerticalSlider::verticalCell() const {
    // Unchecked cast, valid while the constructor's cell stays installed.
    return static_cast<OVVerticalSliderCell*>(cell().get());
}
