/*
 * Paints a rounded track and, over it, a filled part in proportion to the value; the enabled state
 * picks the fill colour and whether the knob appears.
 */
#include "app/controls/OVVolumeSliderCell.h"

#include "platform/ui/BezierPath.h"

#include <cmath>

void OVVolumeSliderCell::drawBarInside(const ui::Rect& rect, bool flipped) {
    // Centres the 4-point track only in unflipped views: a rect 20 high puts it 8 above minY.
    const double y = flipped ? rect.minY() : rect.minY() + (rect.height() - 4) / 2;
    ui::Color::darkGray().set();
    ui::BezierPath::roundedRect({rect.minX(), y, rect.width(), 4}, 2, 2).fill();
    double filled = (doubleValue() - minValue()) / (maxValue() - minValue()) * rect.width();
    if (!std::isfinite(filled)) {
        filled = 0;
    }
    (isEnabled() ? ui::Color::systemBlue() : ui::Color::gray()).set();
    ui::BezierPath::roundedRect({rect.minX(), y, filled, 4}, 2, 2).fill();
}

void OVVolumeSliderCell::drawKnob(const ui::Rect& knobRect) {
    if (isEnabled()) {
        ui::SliderCell::drawKnob(knobRect);
    }
}
