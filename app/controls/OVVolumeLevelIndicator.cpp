/*
 * Swaps the slider's standard cell for the level-drawing one, then keeps gradients and their
 * selection in step with it. Each setter stores a copy for the getter, passes the value to the
 * cell that draws, and asks for a redraw.
 */
#include "app/controls/OVVolumeLevelIndicator.h"

OVVolumeLevelIndicator::OVVolumeLevelIndicator(ui::Rect frame) : ui::Slider(frame) {
    // This is a plain pointer into the cell being replaced, so everything is copied from it before
    // setCell.
    const ui::SliderCell* old = sliderCell();
    auto cell = std::make_shared<OVVolumeLevelIndicatorCell>();
    cell->setAction(old->action());
    cell->setTarget(old->target());
    cell->setMinValue(old->minValue());
    cell->setMaxValue(old->maxValue());
    cell->setDoubleValue(old->doubleValue());
    cell->setFocusRingType(old->focusRingType());
    setCell(std::move(cell));
    setEnabled(false);
}

// The cast is unchecked: it holds only while the constructor's cell, or another of its type, is
// installed.
OVVolumeLevelIndicatorCell* OVVolumeLevelIndicator::levelCell() const {
    return static_cast<OVVolumeLevelIndicatorCell*>(cell().get());
}

void OVVolumeLevelIndicator::setGradient(std::optional<ui::Gradient> gradient) {
    gradient_ = gradient;
    levelCell()->setGradient(std::move(gradient));
    setNeedsDisplay(true);
}

void OVVolumeLevelIndicator::setAlternateGradient(std::optional<ui::Gradient> gradient) {
    alternateGradient_ = gradient;
    levelCell()->setAlternateGradient(std::move(gradient));
    setNeedsDisplay(true);
}

void OVVolumeLevelIndicator::setUseAlternateGradient(bool alternate) {
    useAlternateGradient_ = alternate;
    levelCell()->setUseAlternateGradient(alternate);
    setNeedsDisplay(true);
}
