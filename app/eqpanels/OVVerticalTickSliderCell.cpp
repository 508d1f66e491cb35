/*
 * Turns the slider's value into places on screen and back, and draws the dots and knob there. One
 * mapping from value to point serves the knob and both ghosts, and its inverse turns a dragged
 * pointer into a value. Drawing finds the special dots by asking which tick rectangle contains
 * those points, so the point and tick formulas must change together. Tracking starts only with the
 * delegate's consent, and its end is broadcast.
 */
#include "app/eqpanels/OVVerticalTickSliderCell.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/View.h"

#include <algorithm>

OVVerticalTickSliderCell::OVVerticalTickSliderCell() {
    setVertical(true);
    loadDefaultImages();
}

void OVVerticalTickSliderCell::loadDefaultImages() {
    knobImage = ui::Image::named(kKnobImageName);
    tickImage = ui::Image::named(kTickImageName);
    activeTickImage = ui::Image::named(kActiveTickImageName);
    ghostImage = ui::Image::named(kGhostImageName);
}

ui::Size OVVerticalTickSliderCell::knobSize() const {
    return knobImage ? knobImage->size() : ui::Size();
}

// Takes half a knob off the top and bottom, so the knob picture, centred on its point, still fits
// at both ends of the range.
ui::Rect OVVerticalTickSliderCell::drawingRectForBounds(const ui::Rect& bounds) const {
    const ui::Rect r = ui::SliderCell::drawingRectForBounds(bounds);
    const double kh = knobSize().height;
    return {r.minX(), r.minY() + kh / 2, r.width(), r.height() - kh};
}

ui::Rect OVVerticalTickSliderCell::controlDrawingRect() const {
    return controlView() ? drawingRectForBounds(controlView()->bounds()) : ui::Rect();
}

ui::Point OVVerticalTickSliderCell::pointForValue(double value) const {
    const ui::Rect d = controlDrawingRect();
    const float top = static_cast<float>(d.minY());
    // For bounds starting at y 0 this is the drawing rectangle's lower edge. With a knob 16 high
    // in bounds 236 high that the base class leaves whole, top is 8 and bottom 228, so 0 in −12 …
    // 12 lands at 228 − 220 / 24 × 12 = 118.
    const float bottom = static_cast<float>(d.height() + knobSize().height / 2);
    const float range = static_cast<float>(maxValue() - minValue());
    // An empty range keeps the knob at the bottom rather than nowhere.
    const float y = range == 0.0f ? bottom : bottom + (top - bottom) / range * static_cast<float>(value - minValue());
    return {d.minX(), y};
}

ui::Point OVVerticalTickSliderCell::knobPoint() const {
    return pointForValue(floatValue());
}

ui::Point OVVerticalTickSliderCell::ghostMinPoint() const {
    // Snapping to a tick first puts the ghost on a dot even when its value lies between two.
    return pointForValue(closestTickMarkValueToValue(ghostMinValue_));
}

ui::Point OVVerticalTickSliderCell::ghostMaxPoint() const {
    return pointForValue(closestTickMarkValueToValue(ghostMaxValue_));
}

ui::Rect OVVerticalTickSliderCell::rectOfTickMarkAtIndex(int index) const {
    const ui::Rect d = controlDrawingRect();
    const int count = numberOfTickMarks();
    // One tick or none has no gap to divide by, so the step is zero and the rectangle is empty.
    const float step = count > 1 ? static_cast<float>(d.height() / (count - 1)) : 0.0f;
    ui::Rect r = ui::SliderCell::rectOfTickMarkAtIndex(index);
    // Tick i covers one step, and the knob point of its value falls inside while half the knob's
    // height is at least one step and less than two. With the 16-high knob above and 41 ticks the
    // step is 5.5, so tick 20 spans 115.5 to 121 and holds 118.
    r.origin.y = d.height() - index * step + step;
    r.size.height = step;
    return r;
}

ui::Rect OVVerticalTickSliderCell::knobRectFlipped(bool flipped) const {
    ui::Rect k = ui::SliderCell::knobRectFlipped(flipped);
    // The y set here is the knob's centre, not its upper edge; drawTickKnob takes off half the
    // picture's height.
    k.origin.y = knobPoint().y;
    return k;
}

double OVVerticalTickSliderCell::valueForPoint(ui::Point point, const ui::Rect& bounds, bool) const {
    const ui::Rect d = drawingRectForBounds(bounds);
    const double top = d.minY();
    const double bottom = d.height() + knobSize().height / 2;
    // With no travel there is nothing to divide by, so the minimum stands in.
    if (top == bottom) {
        return minValue();
    }
    // A pointer beyond either end is held to the range. With top 8 and bottom 228, y 63 gives 165
    // / 220 = 0.75, which is 6 in −12 … 12.
    const double fraction = std::clamp((point.y - bottom) / (top - bottom), 0.0, 1.0);
    double value = minValue() + fraction * (maxValue() - minValue());
    if (allowsTickMarkValuesOnly() && numberOfTickMarks() > 0) {
        value = closestTickMarkValueToValue(value);
    }
    return value;
}

void OVVerticalTickSliderCell::drawWithFrame(const ui::Rect& frame, ui::View*) {
    const ui::Rect d = drawingRectForBounds(frame);
    drawTicks(d);
    drawTickKnob(d);
}

void OVVerticalTickSliderCell::drawBarInside(const ui::Rect&, bool) {}

void OVVerticalTickSliderCell::drawKnob(const ui::Rect&) {}

void OVVerticalTickSliderCell::drawTicks(const ui::Rect& drawingRect) {
    const double opacity = isEnabled() ? 1.0 : kDisabledOpacity;
    const ui::Point knob = knobPoint();
    const ui::Point ghostMin = ghostMinPoint();
    const ui::Point ghostMax = ghostMaxPoint();
    for (int i = 0; i < numberOfTickMarks(); ++i) {
        ui::Rect r = rectOfTickMarkAtIndex(i);
        // The knob and ghost points lie on this left edge, so the rectangle must start there for
        // the contains tests below to match.
        r.origin.x = drawingRect.minX();
        // A ghost wins over the knob: the reference stays visible where the knob rests on it.
        const std::shared_ptr<ui::Image>& image = r.contains(ghostMax) || r.contains(ghostMin) ? ghostImage
                                                  : r.contains(knob)                           ? activeTickImage
                                                                                               : tickImage;
        if (image) {
            image->drawInRect({r.origin, image->size()}, {}, ui::CompositingOperation::SourceOver, opacity, true);
        }
    }
}

void OVVerticalTickSliderCell::drawTickKnob(const ui::Rect& drawingRect) {
    if (!knobImage) {
        return;
    }
    const ui::Size size = knobSize();
    const ui::Rect k = knobRectFlipped(controlFlipped());
    knobImage->drawInRect(
        {drawingRect.width() - k.width() + size.width / 2, k.minY() - size.height / 2, size.width, size.height}, {},
        ui::CompositingOperation::SourceOver, isEnabled() ? 1.0 : kDisabledOpacity, true);
}

bool OVVerticalTickSliderCell::startTrackingAt(ui::Point, ui::View*) {
    // The base class is not asked: without a delegate, or on its refusal, no tracking begins.
    return delegate_ && delegate_->shouldMoveTickSlider();
}

bool OVVerticalTickSliderCell::continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) {
    if (ui::View* control = controlView()) {
        // The whole control is redrawn, since a move can change which dots are lit as well as
        // where the knob is.
        control->setNeedsDisplayInRect(control->bounds());
    }
    return ui::SliderCell::continueTracking(lastPoint, currentPoint, view);
}

void OVVerticalTickSliderCell::stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) {
    ui::SliderCell::stopTracking(lastPoint, stopPoint, view, mouseIsUp);
    // Posted after the base class has finished, so observers run once the drag is over.
    fnd::NotificationCenter::defaultCenter().post(kMouseUpNotification);
}
