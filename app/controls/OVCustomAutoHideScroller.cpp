/*
 * Sets an opaque, nearly white scroller colour (255/256 per channel) and takes over the drawing of
 * the knob slot.
 */
#include "app/controls/OVCustomAutoHideScroller.h"

#include "platform/ui/GraphicsContext.h"

OVCustomAutoHideScroller::OVCustomAutoHideScroller(ui::Rect frame) : OVCustomOrvoScroller(frame) {
    scrollerColor_ = ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, 1.0);
}

void OVCustomAutoHideScroller::drawKnobSlotInRect(const ui::Rect& slotRect, bool) {
    // True means that nothing at all is painted for the slot, since the base class's version is
    // not called either.
    if (shouldDrawSlot_) {
        return;
    }
    ui::Color::clear().set();
    ui::GraphicsContext::rectFillUsingOperation(slotRect, ui::GraphicsContext::currentCompositingOperation());
}
