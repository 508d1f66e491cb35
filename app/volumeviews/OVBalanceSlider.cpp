/*
 * Builds the slider around its own cell and never lets it be replaced, which is what makes the
 * unchecked cast in balanceCell() hold.
 */
#include "app/volumeviews/OVBalanceSlider.h"

OVBalanceSlider::OVBalanceSlider(ui::Rect frame) : ui::Slider(frame, std::make_shared<OVBalanceSliderCell>()) {}

OVBalanceSliderCell* OVBalanceSlider::balanceCell() const {
    return static_cast<OVBalanceSliderCell*>(cell().get());
}

void OVBalanceSlider::setCell(std::shared_ptr<ui::Cell>) {}
