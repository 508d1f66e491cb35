/*
 * Paints a flat scroller in two passes: drawRect fills the bounds with scrollerColor_, then calls
 * drawKnob, which lays backgroundColor_ over the knob's part.
 */
#include "app/controls/OVCustomOrvoScroller.h"

#include "platform/ui/GraphicsContext.h"

OVCustomOrvoScroller::OVCustomOrvoScroller(ui::Rect frame) : ui::Scroller(frame) {}

void OVCustomOrvoScroller::setBackgroundColor(ui::Color color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void OVCustomOrvoScroller::setScrollerColor(ui::Color color) {
    scrollerColor_ = color;
    setNeedsDisplay(true);
}

double OVCustomOrvoScroller::scrollerWidthForControlSize(ui::ControlSize, ui::ScrollerStyle) const {
    return 4.0;
}

void OVCustomOrvoScroller::drawRect(const ui::Rect&) {
    scrollerColor_.set();
    // The default colours are translucent, so the fill follows the context's current operation; a
    // plain copy would replace what lies beneath instead of tinting it.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    drawKnob();
}

void OVCustomOrvoScroller::drawKnob() {
    backgroundColor_.set();
    ui::GraphicsContext::rectFillUsingOperation(rectForPart(ui::ScrollerPart::Knob),
                                                ui::GraphicsContext::currentCompositingOperation());
}
