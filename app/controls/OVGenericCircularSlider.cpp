/*
 * Draws a round slider and turns pointer positions into values. anglesFor gives each type its
 * angles; angleForValue maps a value to a drawing angle, and valueForPoint goes the other way. A
 * drag or release runs through trackPointer, which computes the value, stores it through
 * setCurrentValue and then sends the action. drawRect uses the stored value to build the arc and
 * records the arc's end, where the knob goes.
 */
#include "app/controls/OVGenericCircularSlider.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>

// Tracks run clockwise from trackStart to trackEnd: 225 to 315 passes over the top and covers 270
// degrees, 89 to 90 covers 359. The tick track extends 5 degrees past the value angles at both
// ends. For the full circle the value angles are an internal scale from -180 to 180, which
// angleForValue folds into drawing angles.
OVGenericCircularSlider::Angles OVGenericCircularSlider::anglesFor(OVSliderType type) {
    switch (type) {
    case OVSliderType::eCircularSlider:
        return {89, 90, -180, 180};
    case OVSliderType::eSemiCircularTickSlider:
        return {240, 300, 235, -55};
    default:
        return {225, 315, 225, -45};
    }
}

OVGenericCircularSlider::OVGenericCircularSlider(ui::Rect frame, InterfaceFile) : ui::Control(frame) {
    fillGradientColor = ui::Gradient::withColorsAndLocations({{ui::Color::deviceRGB(0.0, 0.7, 0.8), 0.0},
                                                              {ui::Color::deviceRGB(0.7, 0.4, 0.9), 0.75},
                                                              {ui::Color::deviceRGB(0.9, 0.2, 0.5), 1.0}});
}

// Set the range first, because the disabled type copies minimumValue as it is now. Leaving the
// disabled type does not enable the control again; that takes a call to setEnabled.
void OVGenericCircularSlider::setSliderType(OVSliderType type) {
    sliderType_ = type;
    if (type == OVSliderType::eDisabledSlider) {
        // Calls the base directly, since the override would only arrive at the same false.
        ui::Control::setEnabled(false);
        currentValue_ = minimumValue;
        tickSliderValue_ = minimumValue;
        setNeedsDisplay(true);
    }
}

void OVGenericCircularSlider::setEnabled(bool enabled) {
    ui::Control::setEnabled(sliderType_ == OVSliderType::eDisabledSlider ? false : enabled);
}

void OVGenericCircularSlider::setCurrentValue(float value) {
    if (sliderType_ == OVSliderType::eDisabledSlider) {
        currentValue_ = minimumValue;
    } else if (value < minimumValue) {
        currentValue_ = minimumValue;
    } else if (value > maximumValue) {
        currentValue_ = maximumValue;
    } else {
        currentValue_ = value;
    }
    setNeedsDisplay(true);
}

void OVGenericCircularSlider::setTickSliderValue(float value) {
    tickSliderValue_ = sliderType_ == OVSliderType::eDisabledSlider ? minimumValue : value;
    setNeedsDisplay(true);
}

ui::Point OVGenericCircularSlider::centre() const {
    const ui::Rect b = bounds();
    return {b.midX(), b.midY()};
}

double OVGenericCircularSlider::radius() const {
    return sliderRadius.value_or(0.24 * bounds().width());
}

double OVGenericCircularSlider::angleForValue(float value) const {
    const Angles angles = anglesFor(sliderType_);
    const float a = static_cast<float>(angles.atMaximum);
    const float b = static_cast<float>(angles.atMinimum);
    // A straight line through the maximum's angle. For the default type on -5 to 5, value 0 gives
    // -45 + (-270 / 10) * (0 - 5) = 90, the top.
    float d = a + (a - b) / (maximumValue - minimumValue) * (value - maximumValue);
    if (!std::isfinite(d)) {
        d = b; // an empty range: the minimum's angle
    }
    if (sliderType_ != OVSliderType::eCircularSlider) {
        return d;
    }
    // Folds the circle's scale into 0 to 360, clockwise from the top. On -5 to 5, -2.5 is -90 on
    // the scale and gives 0, 0 gives 270, and 2.5 is 90 and gives 180.
    if (d > 0) {
        return 270 - d;
    }
    if (d > -90) {
        return std::abs(d) + 270;
    }
    return std::abs(d + 90);
}

float OVGenericCircularSlider::valueForPoint(ui::Point point) const {
    const ui::Point c = centre();
    float h = static_cast<float>(std::atan2(point.y - c.y, point.x - c.x) * 180 / 3.1415925);
    switch (sliderType_) {
    case OVSliderType::eCircularSlider:
        // The reverse of the fold in angleForValue: pointer angle 0 becomes -90, -90 becomes 0,
        // and 180 becomes 90. Straight up counts as the minimum; just left of it is near the
        // maximum.
        h = h <= 90 ? -90 - h : 180 - std::fmod(h + 90, 180.0f);
        break;
    case OVSliderType::eSemiCircularTickSlider:
        // Moves the jump in atan2 from the left side to straight down, inside the open sector, so
        // the angle is continuous along the track. The right part of the sector is then held at
        // the maximum's angle; the left part still gives values below the minimum, which
        // setCurrentValue clamps.
        if (h < -90) {
            h += 360;
        }
        h = std::max(h, -55.0f);
        break;
    default:
        if (h < -90) {
            h += 360;
        }
        h = std::max(h, -45.0f);
        break;
    }
    const Angles angles = anglesFor(sliderType_);
    const float l = static_cast<float>(angles.atMinimum);
    const float m = static_cast<float>(angles.atMaximum);
    float value = maximumValue + (h - m) * (maximumValue - minimumValue) / (m - l);
    if (sliderType_ == OVSliderType::eSemiCircularTickSlider && numberOfTicks > 0) {
        const float step = (maximumValue - minimumValue) / static_cast<float>(numberOfTicks);
        if (step > 0) {
            // Rounds up to a multiple of the step, counted from zero. With a step of 2, 3.4
            // becomes 4, 4.4 becomes 6 and -3.4 becomes -2. The test above keeps an empty range
            // from dividing by zero.
            value = std::ceil(value / step) * step;
        }
    }
    return value;
}

void OVGenericCircularSlider::mouseDown(const ui::Event&) {
    // No tracking loop of its own: the drags and the release that follow arrive here.
}

void OVGenericCircularSlider::mouseDragged(const ui::Event& event) {
    trackPointer(event);
}

void OVGenericCircularSlider::mouseUp(const ui::Event& event) {
    trackPointer(event);
}

void OVGenericCircularSlider::trackPointer(const ui::Event& event) {
    if (!isEnabled()) {
        return;
    }
    const float value = valueForPoint(convertPointFromView(event.locationInWindow(), nullptr));
    setCurrentValue(value);
    if (sliderType_ == OVSliderType::eSemiCircularTickSlider) {
        tickSliderValue_ = value;
        setNeedsDisplay(true);
    }
    // Sent last, so a target that reads currentValue in its handler gets the new value.
    sendAction();
}

void OVGenericCircularSlider::drawRect(const ui::Rect& dirtyRect) {
    ui::Control::drawRect(dirtyRect);
    if (!ui::GraphicsContext::current()) {
        thumbCenterPoint_ = {};
        return;
    }
    const bool disabled = sliderType_ == OVSliderType::eDisabledSlider;
    const Angles angles = anglesFor(sliderType_);
    const ui::Point c = centre();
    const double r = radius();

    ui::GraphicsContext::saveGraphicsState();
    (disabled ? disabledUnFillColor : unFillColor).setStroke();
    ui::BezierPath track;
    track.setLineWidth(strokeWidth);
    track.appendArc(c, r, angles.trackStart, angles.trackEnd, true);
    track.stroke();
    ui::GraphicsContext::restoreGraphicsState();

    if (sliderType_ == OVSliderType::eSemiCircularTickSlider) {
        if (auto tick = ui::Image::named(kTickImageName)) {
            tick->drawInRect(bounds());
        }
    }

    ui::GraphicsContext::saveGraphicsState();
    (disabled ? disabledFillColor : fillColor).setStroke();
    const double v = angleForValue(currentValue_);
    ui::BezierPath arc;
    arc.setLineWidth(strokeWidth);
    if (sliderType_ == OVSliderType::eSemiCircularGradientSlider ||
        sliderType_ == OVSliderType::eSemiCircularTickSlider) {
        // Starts at the top and takes the short way: clockwise for values on the right,
        // counter-clockwise on the left.
        arc.appendArc(c, r, 90, v, v <= 90);
    } else {
        arc.appendArc(c, r, angles.trackStart, v, true);
    }
    // Taken from the path before painting; the knob below and thumbCenterPoint() both depend on
    // it, so it is only as fresh as the last drawing.
    thumbCenterPoint_ = arc.currentPoint();
    if (sliderType_ == OVSliderType::eSemiCircularGradientSlider && fillGradientColor) {
        // Clips to the stroke's shape and paints the gradient across the whole bounds, so a colour
        // belongs to a horizontal position, not to a value. The restore below must lift the clip
        // before the pictures and knob are drawn.
        arc.strokedOutline().addClip();
        const ui::Rect b = bounds();
        fillGradientColor->drawFromPoint({b.minX(), b.maxY()}, {b.maxX(), b.maxY()},
                                         ui::Gradient::kDrawsBeforeStartingLocation);
    } else {
        arc.stroke();
    }
    ui::GraphicsContext::restoreGraphicsState();

    if (minimumImage && maximumImage) {
        minimumImage->drawAtPoint({c.x - 20 - r, c.y - r}, {}, ui::CompositingOperation::SourceOver, 1.0);
        maximumImage->drawAtPoint({c.x + r, c.y - r}, {}, ui::CompositingOperation::SourceOver, 1.0);
    }
    if (centreImage) {
        const ui::Size size = centreImage->size();
        // Centred on the topmost point of the track circle, not on the control's centre.
        centreImage->drawAtPoint({c.x - size.width / 2, c.y + r - size.height / 2}, {},
                                 ui::CompositingOperation::SourceOver, 1.0);
    }

    ui::GraphicsContext::saveGraphicsState();
    const ui::Color knob = disabled ? disabledKnobColor : knobColor;
    knob.setFill();
    knob.setStroke();
    ui::BezierPath dot;
    dot.appendArc(thumbCenterPoint_, kKnobRadius, 0, 360);
    dot.closePath();
    dot.fill();
    dot.stroke();
    ui::GraphicsContext::restoreGraphicsState();
}
