/*
 * Gives a SliderCell, which holds the value, range and geometry, the interface of a control. The
 * accessors look the cell up through sliderCell() and, when there is no cell of that class, return
 * a neutral default or ignore the write. Arrow keys and accessibility requests meet in step(),
 * which lets the cell move its value and sends the action only if the value really changed.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

namespace ui {

Slider::Slider(Rect frame) : Slider(frame, std::make_shared<SliderCell>()) {}

Slider::Slider(Rect frame, std::shared_ptr<SliderCell> cell) : Control(frame, std::move(cell)) {}

// The range goes in before the value because SliderCell clamps a value to the range in force when
// it is set; the other way round, 50 meant for 0 to 100 could be cut to an earlier, smaller
// maximum.
std::shared_ptr<Slider> Slider::sliderWithValue(double value, double minValue, double maxValue, ActionTarget* target,
                                                Action action) {
    auto slider = std::make_shared<Slider>(Rect(0, 0, 100, 21));
    slider->setMinValue(minValue);
    slider->setMaxValue(maxValue);
    slider->setDoubleValue(value);
    slider->setTarget(target);
    slider->setAction(std::move(action));
    return slider;
}

SliderCell* Slider::sliderCell() const {
    return dynamic_cast<SliderCell*>(cell().get());
}

double Slider::minValue() const {
    auto* c = sliderCell();
    return c ? c->minValue() : 0.0;
}

void Slider::setMinValue(double value) {
    if (auto* c = sliderCell()) {
        c->setMinValue(value);
    }
}

double Slider::maxValue() const {
    auto* c = sliderCell();
    return c ? c->maxValue() : 0.0;
}

void Slider::setMaxValue(double value) {
    if (auto* c = sliderCell()) {
        c->setMaxValue(value);
    }
}

double Slider::altIncrementValue() const {
    auto* c = sliderCell();
    return c ? c->altIncrementValue() : 0.0;
}

void Slider::setAltIncrementValue(double value) {
    if (auto* c = sliderCell()) {
        c->setAltIncrementValue(value);
    }
}

int Slider::numberOfTickMarks() const {
    auto* c = sliderCell();
    return c ? c->numberOfTickMarks() : 0;
}

void Slider::setNumberOfTickMarks(int count) {
    if (auto* c = sliderCell()) {
        c->setNumberOfTickMarks(count);
    }
}

TickMarkPosition Slider::tickMarkPosition() const {
    auto* c = sliderCell();
    return c ? c->tickMarkPosition() : TickMarkPosition::Below;
}

void Slider::setTickMarkPosition(TickMarkPosition position) {
    if (auto* c = sliderCell()) {
        c->setTickMarkPosition(position);
    }
}

bool Slider::allowsTickMarkValuesOnly() const {
    auto* c = sliderCell();
    return c && c->allowsTickMarkValuesOnly();
}

void Slider::setAllowsTickMarkValuesOnly(bool only) {
    if (auto* c = sliderCell()) {
        c->setAllowsTickMarkValuesOnly(only);
    }
}

bool Slider::isVertical() const {
    auto* c = sliderCell();
    return c && c->isVertical();
}

void Slider::setVertical(bool vertical) {
    if (auto* c = sliderCell()) {
        c->setVertical(vertical);
    }
}

double Slider::knobThickness() const {
    auto* c = sliderCell();
    return c ? c->knobThickness() : 0.0;
}

// Without a slider cell the value comes back unchanged, just as it does from a cell with no tick
// marks.
double Slider::closestTickMarkValueToValue(double value) const {
    auto* c = sliderCell();
    return c ? c->closestTickMarkValueToValue(value) : value;
}

double Slider::tickMarkValueAtIndex(int index) const {
    auto* c = sliderCell();
    return c ? c->tickMarkValueAtIndex(index) : 0.0;
}

Rect Slider::rectOfTickMarkAtIndex(int index) const {
    auto* c = sliderCell();
    return c ? c->rectOfTickMarkAtIndex(index) : Rect();
}

int Slider::indexOfTickMarkAtPoint(Point point) const {
    auto* c = sliderCell();
    return c ? c->indexOfTickMarkAtPoint(point) : SliderCell::kNoTickMark;
}

// Until a direction is set, isVertical goes by the current bounds, so the axis that gets the fixed
// size can change with the frame.
Size Slider::intrinsicContentSize() const {
    double k = knobThickness();
    return isVertical() ? Size(k, kNoIntrinsicMetric) : Size(kNoIntrinsicMetric, k);
}

bool Slider::step(int steps) {
    auto* c = sliderCell();
    if (!c || !isEnabled()) {
        return false;
    }
    // The cell clamps, so a step up at the maximum leaves the value equal and sends nothing; the
    // result is still true, as the slider has handled the request.
    double before = c->doubleValue();
    c->stepBy(steps);
    if (c->doubleValue() != before) {
        sendAction();
    }
    return true;
}

bool Slider::accessibilityPerformIncrement() {
    return step(1);
}

bool Slider::accessibilityPerformDecrement() {
    return step(-1);
}

// Keys go on to Control when the slider is disabled, has no slider cell or has no use for them.
void Slider::keyDown(const Event& event) {
    auto* c = sliderCell();
    if (!c || !isEnabled()) {
        Control::keyDown(event);
        return;
    }
    switch (event.keyCode()) {
    case KeyCodes::kRightArrow:
    case KeyCodes::kUpArrow:
        step(1);
        break;
    case KeyCodes::kLeftArrow:
    case KeyCodes::kDownArrow:
        step(-1);
        break;
    case KeyCodes::kHome:
    case KeyCodes::kEnd: {
        double before = c->doubleValue();
        // Home means minValue and End maxValue even when the range is reversed, so Home may give
        // the larger number.
        c->setDoubleValue(event.keyCode() == KeyCodes::kHome ? c->minValue() : c->maxValue());
        if (c->doubleValue() != before) {
            sendAction();
        }
        break;
    }
    default:
        Control::keyDown(event);
        break;
    }
}

} // namespace ui
