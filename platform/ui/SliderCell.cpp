/*
 * Models a linear slider: it maps values to knob positions and back, draws the parts and follows
 * the mouse. knobRectForValue turns a value into a place and valueForPoint does the inverse; both
 * must use the same inset and travel, or the knob will jump under the pointer. Tick marks, the
 * filled bar and hit testing build on the knob's rect. In a drag, startTrackingAt records where
 * the knob was grabbed, trackTo turns each point into a value, and setDoubleValue clamps it before
 * it is stored.
 */
#include "platform/ui/SliderCell.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr Color kTrackColor = Color::white(1.0, 0.2);
constexpr Color kKnobColor = Color::white(0.86);
constexpr Color kKnobBorder = Color::white(0.0, 0.25);
constexpr Color kTickColor = Color::white(1.0, 0.45);

} // namespace

SliderCell::SliderCell() {
    setContinuous(true);
    Cell::setObjectValue(fnd::Value(0.0));
}

SliderCell::~SliderCell() = default;

// The stored value is not clamped again here; fractionForValue keeps the knob within its travel
// until the next value is set.
void SliderCell::setMinValue(double value) {
    minValue_ = value;
    updateControlView();
}

void SliderCell::setMaxValue(double value) {
    maxValue_ = value;
    updateControlView();
}

void SliderCell::setNumberOfTickMarks(int count) {
    numberOfTickMarks_ = std::max(0, count);
    updateControlView();
}

void SliderCell::setTickMarkPosition(TickMarkPosition position) {
    tickMarkPosition_ = position;
    updateControlView();
}

bool SliderCell::isVertical() const {
    if (vertical_) {
        return *vertical_;
    }
    Rect b = controlBounds();
    return b.height() > b.width();
}

void SliderCell::setVertical(std::optional<bool> vertical) {
    vertical_ = vertical;
    updateControlView();
}

// Numbers and strings take the clamping path; other values are stored as they are.
void SliderCell::setObjectValue(fnd::Value value) {
    if (value.isNumber() || value.isString()) {
        setDoubleValue(value.doubleValue(minValue_));
        return;
    }
    Cell::setObjectValue(std::move(value));
}

// The range may run backwards (minimum 10, maximum 0), so the ends are sorted first, as std::clamp
// needs low not above high. NaN becomes the lower end. The store names Cell's version because this
// class's setObjectValue would call back here without end.
void SliderCell::setDoubleValue(double value) {
    double low = std::min(minValue_, maxValue_);
    double high = std::max(minValue_, maxValue_);
    Cell::setObjectValue(fnd::Value(std::isnan(value) ? low : std::clamp(value, low, high)));
}

double SliderCell::knobThicknessForControlSize(ControlSize size) {
    switch (size) {
    case ControlSize::Small:
        return 15.0;
    case ControlSize::Mini:
        return 11.0;
    case ControlSize::Large:
        return 24.0;
    default:
        return 21.0;
    }
}

double SliderCell::barThicknessForControlSize(ControlSize size) {
    switch (size) {
    case ControlSize::Small:
        return 3.0;
    case ControlSize::Mini:
        return 2.0;
    case ControlSize::Large:
        return 5.0;
    default:
        return 4.0;
    }
}

// A reversed range works because the signs cancel: 7.5 between 10 and 0 gives -2.5 / -10 = 0.25.
// An empty range gives 0 and avoids a division by zero.
double SliderCell::fractionForValue(double value) const {
    double range = maxValue_ - minValue_;
    if (range == 0.0 || std::isnan(value)) {
        return 0.0;
    }
    return std::clamp((value - minValue_) / range, 0.0, 1.0);
}

Rect SliderCell::controlBounds() const {
    return controlView() ? controlView()->bounds() : Rect();
}

bool SliderCell::controlFlipped() const {
    return controlView() ? controlView()->isFlipped() : true;
}

Rect SliderCell::drawingRectForBounds(const Rect& bounds) const {
    if (isVertical()) {
        return {bounds.minX(), bounds.minY() + kEndInset, bounds.width(), bounds.height() - 2 * kEndInset};
    }
    return {bounds.minX() + kEndInset, bounds.minY(), bounds.width() - 2 * kEndInset, bounds.height()};
}

// The knob's near edge moves over the length left after its own size. With a drawing width of 100
// and a knob of 21 the travel is 79, so fraction 0.5 puts the edge at 39.5 and the centre at 50.
Rect SliderCell::knobRectForValue(double value, const Rect& bounds, bool flipped) const {
    Rect d = drawingRectForBounds(bounds);
    double k = knobThickness();
    double f = fractionForValue(value);
    if (isVertical()) {
        double travel = std::max(0.0, d.height() - k);
        // The minimum sits at the bottom on screen, which is the large y in a flipped view, hence
        // 1 - f there.
        double y = flipped ? d.minY() + (1.0 - f) * travel : d.minY() + f * travel;
        return {d.minX() + (d.width() - k) / 2, y, k, k};
    }
    double travel = std::max(0.0, d.width() - k);
    return {d.minX() + f * travel, d.minY() + (d.height() - k) / 2, k, k};
}

Rect SliderCell::knobRectFlipped(bool flipped) const {
    return knobRectForValue(doubleValue(), controlBounds(), flipped);
}

Rect SliderCell::barRectForBounds(const Rect& bounds) const {
    Rect d = drawingRectForBounds(bounds);
    double t = barThicknessForControlSize(controlSize());
    if (isVertical()) {
        return {d.minX() + (d.width() - t) / 2, d.minY(), t, d.height()};
    }
    return {d.minX(), d.minY() + (d.height() - t) / 2, d.width(), t};
}

Rect SliderCell::barRectFlipped(bool) const {
    return barRectForBounds(controlBounds());
}

// Takes the point as the wanted centre of the knob, so half a knob comes off before dividing by
// the travel: 50 along a width of 100 with a knob of 21 gives (50 - 10.5) / 79 = 0.5. With no room
// to travel the fraction stays 0, the minimum.
double SliderCell::valueForPoint(Point point, const Rect& bounds, bool flipped) const {
    Rect d = drawingRectForBounds(bounds);
    double k = knobThickness();
    double f = 0.0;
    if (isVertical()) {
        double travel = d.height() - k;
        if (travel > 0) {
            double along = (point.y - d.minY() - k / 2) / travel;
            f = flipped ? 1.0 - along : along;
        }
    } else {
        double travel = d.width() - k;
        if (travel > 0) {
            f = (point.x - d.minX() - k / 2) / travel;
        }
    }
    double value = minValue_ + std::clamp(f, 0.0, 1.0) * (maxValue_ - minValue_);
    if (tickValuesOnly_ && numberOfTickMarks_ > 0) {
        value = closestTickMarkValueToValue(value);
    }
    return value;
}

// An explicit increment wins, then the gap between tick marks, then a twentieth of the range: 0 to
// 100 gives 25 with five marks and snapping, otherwise 5.
double SliderCell::keyboardStep() const {
    if (altIncrementValue_ > 0) {
        return altIncrementValue_;
    }
    if (tickValuesOnly_ && numberOfTickMarks_ >= 2) {
        return (maxValue_ - minValue_) / (numberOfTickMarks_ - 1);
    }
    return (maxValue_ - minValue_) / 20.0;
}

void SliderCell::stepBy(int steps) {
    double value = doubleValue() + steps * keyboardStep();
    // Snapping follows the addition, so a value between marks lands on one: with marks every 25, a
    // step up from 30 gives 55 and then 50.
    if (tickValuesOnly_ && numberOfTickMarks_ > 0) {
        value = closestTickMarkValueToValue(value);
    }
    setDoubleValue(value);
}

// A single mark stands in the middle of the range; the early return also avoids dividing by zero
// gaps.
double SliderCell::tickMarkValueAtIndex(int index) const {
    if (numberOfTickMarks_ <= 1) {
        return (minValue_ + maxValue_) / 2;
    }
    index = std::clamp(index, 0, numberOfTickMarks_ - 1);
    return minValue_ + index * (maxValue_ - minValue_) / (numberOfTickMarks_ - 1);
}

// Rounds to the nearest mark: in 0 to 100 with five marks the gap is 25, and 60 / 25 = 2.4 gives
// mark 2, value 50. With no marks the value is returned unchanged.
double SliderCell::closestTickMarkValueToValue(double value) const {
    if (numberOfTickMarks_ <= 1) {
        return numberOfTickMarks_ == 1 ? tickMarkValueAtIndex(0) : value;
    }
    double step = (maxValue_ - minValue_) / (numberOfTickMarks_ - 1);
    if (step == 0.0) {
        return minValue_;
    }
    long index = std::lround((value - minValue_) / step);
    return tickMarkValueAtIndex(static_cast<int>(std::clamp<long>(index, 0, numberOfTickMarks_ - 1)));
}

// Centres the mark on the knob as it would stand at that value, so the two line up. An index out
// of range gives an empty rect.
Rect SliderCell::rectOfTickMarkAtIndex(int index) const {
    if (index < 0 || index >= numberOfTickMarks_) {
        return {};
    }
    Rect bounds = controlBounds();
    Rect d = drawingRectForBounds(bounds);
    Rect knob = knobRectForValue(tickMarkValueAtIndex(index), bounds, controlFlipped());
    bool above = tickMarkPosition_ == TickMarkPosition::Above;
    if (isVertical()) {
        double x = above ? d.minX() : d.maxX() - kTickLength;
        return {x, knob.midY() - 0.5, kTickLength, 1.0};
    }
    // "Above" is the top of the control: the small y when flipped, the large one when not.
    bool atMinY = above == controlFlipped();
    double y = atMinY ? d.minY() : d.maxY() - kTickLength;
    return {knob.midX() - 0.5, y, 1.0, kTickLength};
}

int SliderCell::indexOfTickMarkAtPoint(Point point) const {
    for (int i = 0; i < numberOfTickMarks_; ++i) {
        // A little slack across the one-point line, so that a mark can be hit at all.
        if (rectOfTickMarkAtIndex(i).insetBy(-2, -2).contains(point)) {
            return i;
        }
    }
    return kNoTickMark;
}

void SliderCell::drawWithFrame(const Rect& frame, View* view) {
    drawInteriorWithFrame(frame, view);
}

// Works from the control view's bounds and ignores the frame passed in. The knob is drawn last so
// that it covers the bar and the marks under it.
void SliderCell::drawInteriorWithFrame(const Rect&, View*) {
    bool flipped = controlFlipped();
    drawBarInside(barRectFlipped(flipped), flipped);
    drawTickMarks();
    drawKnob();
}

void SliderCell::drawBarInside(const Rect& rect, bool flipped) {
    auto* context = GraphicsContext::current();
    if (!context || rect.isEmpty()) {
        return;
    }
    double alpha = isEnabled() ? 1.0 : 0.5;
    double radius = std::min(rect.width(), rect.height()) / 2;
    context->setFillColor(kTrackColor.withAlphaComponent(kTrackColor.alphaComponent() * alpha));
    context->fillPath(BezierPath::roundedRect(rect, radius, radius));
    // The filled part runs from the minimum end to the knob's centre.
    Rect knob = knobRectFlipped(flipped);
    Rect filled = rect;
    if (isVertical()) {
        // In a flipped view the minimum end is at maxY, so the fill runs from the knob to there.
        if (flipped) {
            filled = {rect.minX(), knob.midY(), rect.width(), rect.maxY() - knob.midY()};
        } else {
            filled = {rect.minX(), rect.minY(), rect.width(), knob.midY() - rect.minY()};
        }
    } else {
        filled = {rect.minX(), rect.minY(), knob.midX() - rect.minX(), rect.height()};
    }
    if (!filled.isEmpty()) {
        Color accent = Color::systemBlue();
        context->setFillColor(accent.withAlphaComponent(alpha));
        context->fillPath(BezierPath::roundedRect(filled, radius, radius));
    }
}

void SliderCell::drawKnob(const Rect& knobRect) {
    auto* context = GraphicsContext::current();
    if (!context || knobRect.isEmpty()) {
        return;
    }
    Color fill = isEnabled() ? kKnobColor : kKnobColor.withAlphaComponent(0.5);
    if (isHighlighted()) {
        fill = Color::white(0.75);
    }
    context->setFillColor(fill);
    // The half-point inset keeps a one-point outline, which straddles the path, inside knobRect.
    context->fillPath(BezierPath::oval(knobRect.insetBy(0.5, 0.5)));
    context->setStrokeColor(kKnobBorder);
    context->strokePath(BezierPath::oval(knobRect.insetBy(0.5, 0.5)));
}

void SliderCell::drawKnob() {
    drawKnob(knobRectFlipped(controlFlipped()));
}

void SliderCell::drawTickMarks() {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    context->setFillColor(kTickColor);
    for (int i = 0; i < numberOfTickMarks_; ++i) {
        context->fillRect(rectOfTickMarkAtIndex(i), CompositingOperation::SourceOver);
    }
}

uint32_t SliderCell::hitTestForEvent(const Event& event, const Rect& frame, View* view) {
    uint32_t hit = Cell::hitTestForEvent(event, frame, view);
    if (!(hit & kHitContentArea) || !view) {
        return hit;
    }
    Point p = view->convertPointFromView(event.locationInWindow(), nullptr);
    Rect d = drawingRectForBounds(frame);
    Rect knob = knobRectForValue(doubleValue(), frame, view->isFlipped());
    // The band is as long as the drawing area but as thick as the knob, so a press just off the
    // thin bar still counts as trackable.
    Rect band = isVertical() ? Rect(knob.minX(), d.minY(), knob.width(), d.height())
                             : Rect(d.minX(), knob.minY(), d.width(), knob.height());
    if (band.insetBy(-0.5, -0.5).contains(p)) {
        hit |= kHitTrackableArea;
    }
    return hit;
}

void SliderCell::trackTo(Point point, View* view) {
    Rect bounds = view ? view->bounds() : controlBounds();
    bool flipped = view ? view->isFlipped() : controlFlipped();
    setDoubleValue(valueForPoint(point - grabOffset_, bounds, flipped));
}

bool SliderCell::startTrackingAt(Point point, View* view) {
    Rect knob = knobRectFlipped(view ? view->isFlipped() : controlFlipped());
    // Must be worked out before trackTo moves the knob. Grabbing a knob centred at 50 by its point
    // at 54 stores 4, and 54 - 4 keeps the centre at 50; a press outside the knob stores zero and
    // brings the centre towards the pointer.
    grabOffset_ = knob.contains(point) ? point - knob.center() : Point();
    setHighlighted(true);
    trackTo(point, view);
    return true;
}

bool SliderCell::continueTracking(Point, Point currentPoint, View* view) {
    trackTo(currentPoint, view);
    return true;
}

void SliderCell::stopTracking(Point, Point, View*, bool) {
    setHighlighted(false);
    grabOffset_ = {};
}

} // namespace ui
