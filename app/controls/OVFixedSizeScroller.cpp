/*
 * Draws a knob half as wide as its lane and leaves out the slot, while overlay scrollers keep the
 * base class's drawing.
 */
#include "app/controls/OVFixedSizeScroller.h"

#include "platform/ui/BezierPath.h"

#include <cmath>

void OVFixedSizeScroller::drawKnob() {
    if (scrollerStyle() == ui::ScrollerStyle::Overlay) {
        ui::Scroller::drawKnob();
        return;
    }
    double alpha = knobStyle() == ui::ScrollerKnobStyle::Dark ? 0.4 : 0.8;
    ui::Color::white(1.0, alpha).setFill();
    ui::Rect r = rectForPart(ui::ScrollerPart::Knob);
    // std::round takes halves away from zero: a 9-point lane gets a 5-point knob.
    double k = std::round(r.width() * 0.5);
    // Splits the rest of the lane evenly: (9 − 5) / 2 leaves 2 points on either side.
    ui::BezierPath::roundedRect({r.minX() + (r.width() - k) * 0.5, r.minY(), k, r.height()}, 4, 4).fill();
}

void OVFixedSizeScroller::drawKnobSlotInRect(const ui::Rect& slotRect, bool highlight) {
    // Other styles draw nothing here, so whatever lies behind shows through.
    if (scrollerStyle() == ui::ScrollerStyle::Overlay) {
        ui::Scroller::drawKnobSlotInRect(slotRect, highlight);
    }
}
