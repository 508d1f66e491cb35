/*
 * Turns a value and a knob proportion into rectangles for the knob and the page parts, paints
 * them, and turns presses and drags back into values. Painting, hit testing and the mouse handlers
 * share the same length and rectangle calculations, so what is seen is also what is hit. A press
 * records the part and, on the knob, where it was grabbed; drags work from that until the release
 * ends them. The value is stored before the action goes out, so a receiver reads the new position.
 */
#include "platform/ui/Scroller.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <typeinfo>

namespace ui {

// A const pointer at namespace scope has internal linkage by default, so the definition must be
// extern too or this will not link.
extern const char* const kDidEndLiveScrollNotificationName;

Scroller::Scroller(Rect frame) : Control(frame) {
    // Goes straight to the base setter, because the override compares with the current value first
    // and may return early.
    Control::setDoubleValue(0.0);
}

double Scroller::defaultScrollerWidth(ControlSize size, ScrollerStyle style) {
    bool overlay = style == ScrollerStyle::Overlay;
    switch (size) {
    case ControlSize::Small:
        return overlay ? 9.0 : 11.0;
    case ControlSize::Mini:
        return overlay ? 7.0 : 9.0;
    default:
        return overlay ? 11.0 : 15.0;
    }
}

double Scroller::scrollerWidthForControlSize(ControlSize size, ScrollerStyle style) const {
    return defaultScrollerWidth(size, style);
}

bool Scroller::isCompatibleWithOverlayScrollers() const {
    // Compares the run-time type, so a subclass that changes nothing still answers false until it
    // overrides this.
    return typeid(*this) == typeid(Scroller);
}

// The scroll view sets these at each tiling: only a change asks for a redraw.
void Scroller::setKnobProportion(double proportion) {
    // Compares the clamped value, so -0.5 over a stored 0 is no change. There is no upper limit:
    // 1.5 is stored as it is, and usableParts() then reports no knob.
    if (proportion_ == std::max(0.0, proportion)) {
        return;
    }
    proportion_ = std::max(0.0, proportion);
    setNeedsDisplay(true);
}

void Scroller::setScrollerStyle(ScrollerStyle style) {
    if (style_ == style) {
        return;
    }
    style_ = style;
    setNeedsDisplay(true);
}

void Scroller::setKnobStyle(ScrollerKnobStyle style) {
    if (knobStyle_ == style) {
        return;
    }
    knobStyle_ = style;
    setNeedsDisplay(true);
}

void Scroller::setDoubleValue(double value) {
    // Paging and dragging hand in values past either end and rely on this clamp: 0.9 plus a step
    // of 0.25 stops at 1.
    if (std::clamp(value, 0.0, 1.0) == doubleValue()) {
        return;
    }
    Control::setDoubleValue(std::clamp(value, 0.0, 1.0));
}

bool Scroller::usableParts() const {
    // Disabling the control also takes away its knob and page parts, since rectForPart() asks
    // here.
    return proportion_ > 0.0 && proportion_ < 1.0 && isEnabled();
}

double Scroller::slotLength() const {
    return isVertical() ? bounds().height() : bounds().width();
}

double Scroller::knobLength() const {
    double length = slotLength();
    // The slot's length is the outer limit, so it beats the minimum: a slot of 100 at 0.1 gives
    // 20, but a slot of 12 gives 12 and leaves no travel.
    return std::min(length, std::max(kMinimumKnobLength, length * proportion_));
}

Rect Scroller::rectForPart(ScrollerPart part) const {
    Rect slot = bounds();
    if (part == ScrollerPart::KnobSlot) {
        return slot;
    }
    // Tested after the slot, which therefore keeps its rectangle when there is no knob to show.
    if (!usableParts() || part == ScrollerPart::DecrementLine || part == ScrollerPart::IncrementLine ||
        part == ScrollerPart::NoPart) {
        return {};
    }
    double inset = style_ == ScrollerStyle::Overlay ? kOverlayKnobInset : kKnobInset;
    double length = knobLength();
    // The value spans the free travel, not the slot: slot 100, knob 20 and value 0.5 start the
    // knob at 40.
    double start = doubleValue() * (slotLength() - length);
    bool vertical = isVertical();
    // Along the scroller, measured from its start: the top of a vertical one (the flipped control's small y).
    auto along = [&](double from, double size) {
        return vertical ? Rect(slot.minX(), slot.minY() + from, slot.width(), size)
                        : Rect(slot.minX() + from, slot.minY(), size, slot.height());
    };
    switch (part) {
    case ScrollerPart::Knob: {
        Rect knob = along(start, length);
        // Inset across the thickness only, so the knob's ends stay where the travel calculation
        // puts them.
        return vertical ? knob.insetBy(inset, 0) : knob.insetBy(0, inset);
    }
    case ScrollerPart::DecrementPage:
        return along(0, start);
    case ScrollerPart::IncrementPage:
        return along(start + length, slotLength() - start - length);
    default:
        return {};
    }
}

ScrollerPart Scroller::testPart(Point point) const {
    if (!bounds().contains(point)) {
        return ScrollerPart::NoPart;
    }
    // The knob comes first, so it wins a point on an edge that a page part might claim too.
    for (ScrollerPart part : {ScrollerPart::Knob, ScrollerPart::DecrementPage, ScrollerPart::IncrementPage}) {
        Rect r = rectForPart(part);
        // The knob is hit across the whole thickness of the scroller.
        if (part == ScrollerPart::Knob && !r.isEmpty()) {
            r = isVertical() ? Rect(bounds().minX(), r.minY(), bounds().width(), r.height())
                             : Rect(r.minX(), bounds().minY(), r.width(), bounds().height());
        }
        if (r.contains(point)) {
            return part;
        }
    }
    return ScrollerPart::KnobSlot;
}

void Scroller::drawRect(const Rect&) {
    // The slot goes first because the knob is painted over it. Both steps are virtual, so a
    // subclass can replace either one.
    drawKnobSlotInRect(rectForPart(ScrollerPart::KnobSlot), false);
    drawKnob();
}

void Scroller::drawKnob() {
    auto* context = GraphicsContext::current();
    Rect knob = rectForPart(ScrollerPart::Knob);
    if (!context || knob.isEmpty()) {
        return;
    }
    Color color = knobStyle_ == ScrollerKnobStyle::Dark    ? Color::white(0.0, 0.5)
                  : knobStyle_ == ScrollerKnobStyle::Light ? Color::white(1.0, 0.6)
                                                           : Color::white(1.0, 0.45);
    // Half the shorter side makes the ends full half circles.
    double radius = std::min(knob.width(), knob.height()) / 2;
    context->setFillColor(color);
    context->fillPath(BezierPath::roundedRect(knob, radius, radius));
}

void Scroller::drawKnobSlotInRect(const Rect& slotRect, bool highlight) {
    auto* context = GraphicsContext::current();
    // drawRect() passes no highlight, so an overlay scroller normally shows its knob without a
    // slot.
    if (!context || (style_ == ScrollerStyle::Overlay && !highlight)) {
        return;
    }
    context->setFillColor(Color::white(1.0, highlight ? 0.1 : 0.05));
    context->fillRect(slotRect, CompositingOperation::SourceOver);
}

void Scroller::mouseDown(const Event& event) {
    if (!usableParts()) {
        return;
    }
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    hitPart_ = testPart(p);
    Rect knob = rectForPart(ScrollerPart::Knob);
    switch (hitPart_) {
    case ScrollerPart::Knob:
        draggingKnob_ = true;
        // Remembers how far into the knob the press was, so the knob does not jump to the pointer
        // at the first drag.
        grabOffset_ = isVertical() ? p.y - knob.minY() : p.x - knob.minX();
        break;
    case ScrollerPart::DecrementPage:
    case ScrollerPart::IncrementPage: {
        double travel = slotLength() - knobLength();
        // One knob length expressed as a value: knob 20 with travel 80 steps by 0.25. With no
        // travel the step is 1, which avoids dividing by zero.
        double step = travel > 0 ? knobLength() / travel : 1.0;
        setDoubleValue(doubleValue() + (hitPart_ == ScrollerPart::IncrementPage ? step : -step));
        sendAction();
        break;
    }
    default:
        break;
    }
}

void Scroller::mouseDragged(const Event& event) {
    if (!draggingKnob_) {
        return;
    }
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // Measured again at each event, so a proportion changed during the drag takes effect at once.
    double travel = slotLength() - knobLength();
    double start = (isVertical() ? p.y - bounds().minY() : p.x - bounds().minX()) - grabOffset_;
    setDoubleValue(travel > 0 ? start / travel : 0.0);
    hitPart_ = ScrollerPart::Knob;
    sendAction();
}

void Scroller::mouseUp(const Event&) {
    // Copied before the flag is cleared, so the drag is already over when observers hear of it.
    const bool dragged = draggingKnob_;
    draggingKnob_ = false;
    // Letting go of the knob ends a live scroll of the view it scrolls.
    if (auto* scrollView = dynamic_cast<ScrollView*>(superview()); dragged && scrollView) {
        fnd::NotificationCenter::defaultCenter().post(kDidEndLiveScrollNotificationName, scrollView);
    }
}

} // namespace ui
