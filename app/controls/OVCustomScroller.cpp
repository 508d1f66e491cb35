/*
 * Narrows the platform scroller's knob and slot to a thin lane and paints the knob in it. drawKnob
 * takes its rectangle from rectForPart, so the painted shape follows the narrowed geometry.
 */
#include "app/controls/OVCustomScroller.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Window.h"

OVCustomScroller::OVCustomScroller(ui::Rect frame) : ui::Scroller(frame) {}

ui::Rect OVCustomScroller::rectForPart(ui::ScrollerPart part) const {
    ui::Rect r = ui::Scroller::rectForPart(part);
    if (part != ui::ScrollerPart::Knob && part != ui::ScrollerPart::KnobSlot) {
        return r;
    }
    if (bounds().height() > bounds().width()) {
        return {r.minX(), r.minY(), kLane, r.height()};
    }
    // A square scroller also comes here. With bounds 16 high from y = 0, the lane starts at 8 - 3
    // = 5.
    return {r.minX(), bounds().midY() - kLane / 2, r.width(), kLane};
}

void OVCustomScroller::drawKnob() {
    // False hands the knob to the platform's drawing instead of leaving it out.
    if (!shouldDrawKnob_) {
        ui::Scroller::drawKnob();
        return;
    }
    ui::Rect knob = rectForPart(ui::ScrollerPart::Knob);
    if (knob.isEmpty()) {
        return;
    }
    ui::Window* w = window();
    double alpha = w && w->isKeyWindow() && w->isVisible() ? 1.0 : 0.5;
    knobColor_.value_or(defaultColor_).withAlphaComponent(alpha).setFill();
    ui::BezierPath::roundedRect(knob, 3, 3).fill();
}
