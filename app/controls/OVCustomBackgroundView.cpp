/*
 * Paints a coloured plate with an optional border and routes presses and wheel events. A press
 * goes to the delegate, then the router, then the window; a wheel event goes either to the base
 * view or out as a notification, not both. The setters defined here request a redraw, while corner
 * radius, border width and border colour are only stored, so changes to those appear at the next
 * draw.
 */
#include "app/controls/OVCustomBackgroundView.h"

#include "app/core/OVRouterBase.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

OVCustomBackgroundView::OVCustomBackgroundView(ui::Rect frame) : ui::View(frame) {}

void OVCustomBackgroundView::setUseCorneredLayer(bool cornered) {
    useCorneredLayer_ = cornered;
    setNeedsDisplay(true);
}

void OVCustomBackgroundView::setShouldDrawBorder(bool draws) {
    shouldDrawBorder_ = draws;
    setNeedsDisplay(true);
}

void OVCustomBackgroundView::setBackgroundColor(ui::Color color) {
    backgroundColor_ = color;
    setNeedsDisplayInRect(bounds());
}

void OVCustomBackgroundView::drawRect(const ui::Rect&) {
    // The clips and colours set below last until the matching restore, so later drawing in this
    // context is not cut to the plate.
    ui::GraphicsContext::saveGraphicsState();
    if (useCorneredLayer_) {
        ui::BezierPath plate = ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_);
        plate.setClip();
        backgroundColor_.set();
        plate.fill();
    } else {
        backgroundColor_.set();
        ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    }
    // The border follows `cornerRadius_` whether or not the fill is rounded. At the default width
    // of 1, half a point of it is visible.
    if (shouldDrawBorder_) {
        // Clipped to its own path, only the inner half of the line shows.
        ui::BezierPath border = ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_);
        border.setLineWidth(borderWidth_);
        border.addClip();
        borderColor_.setStroke();
        border.stroke();
    }
    ui::GraphicsContext::restoreGraphicsState();
}

void OVCustomBackgroundView::mouseDown(const ui::Event& event) {
    // Without a live delegate only this step is skipped; the router and the window still get their
    // turn.
    if (auto delegate = delegate_.lock()) {
        delegate->customBackgroundViewClicked();
    }
    OVRouterBase::shared().exitEqualizerEditingIfNeeded();
    // A background takes the press for the above and still lets it move the window where the window allows that
    // (its title-bar strip, or anywhere when movable by its background).
    if (ui::Window* window = this->window()) {
        window->mouseDown(event);
    }
}

void OVCustomBackgroundView::scrollWheel(const ui::Event& event) {
    // Once posting is on, the base class no longer sees the event, so observers of the
    // notification have to do any scrolling themselves.
    if (!shouldPostScrollNotification_) {
        ui::View::scrollWheel(event);
        return;
    }
    fnd::NotificationCenter::defaultCenter().post(kViewDidScrollNotification, this,
                                                  fnd::Value{{"event", scrollEventValue(event)}});
}

// Flattens the event into named plain values, so an observer can read it without the event object.
// The key names are the contract with observers and must change together with them. The flags are
// cast to a 64-bit integer to be stored as a number.
fnd::Value OVCustomBackgroundView::scrollEventValue(const ui::Event& event) {
    return fnd::Value{
        {"locationX", event.locationInWindow().x},
        {"locationY", event.locationInWindow().y},
        {"deltaX", event.deltaX()},
        {"deltaY", event.deltaY()},
        {"scrollingDeltaX", event.scrollingDeltaX()},
        {"scrollingDeltaY", event.scrollingDeltaY()},
        {"hasPreciseScrollingDeltas", event.hasPreciseScrollingDeltas()},
        {"modifierFlags", static_cast<int64_t>(event.modifierFlags())},
        {"timestamp", event.timestamp()},
        {"windowNumber", event.windowNumber()},
    };
}
