/*
 * Places, draws and hit-tests a vertical slider whose knob is a picture. The drawing rectangle
 * trims the platform's by half the picture's height at each end. The knob rectangle, the bar and
 * the point-to-value mapping then share one travel, that rectangle's height less another half
 * picture. They must change together, or a dragged knob drifts from the pointer and the fill stops
 * ending at the knob's centre.
 */
#include "app/controls/OVVerticalSliderCell.h"

#include "app/settings/OVSettingsEnvironment.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

OVVerticalSliderCell::OVVerticalSliderCell() : knobImage(ui::Image::named(kKnobImageName)) {
    setVertical(true);
}

ui::Size OVVerticalSliderCell::imageSize() const {
    return knobImage ? knobImage->size() : ui::Size();
}

double OVVerticalSliderCell::shift() const {
    return OVSettingsEnvironment::current().isOperatingSystemAtLeast(26, 0, 0) ? offset26 : 0.0;
}

ui::Rect OVVerticalSliderCell::drawingRectForBounds(const ui::Rect& bounds) const {
    const ui::Rect r = ui::SliderCell::drawingRectForBounds(bounds);
    const double h = imageSize().height;
    return {r.minX(), r.minY() + h / 2, r.width(), r.height() - h};
}

ui::Rect OVVerticalSliderCell::knobRectFlipped(bool flipped) const {
    const ui::Rect k = ui::SliderCell::knobRectFlipped(flipped);
    const ui::Rect d = drawingRectForBounds(controlView() ? controlView()->bounds() : ui::Rect());
    const double h = imageSize().height;
    const double y0 = d.minY() - h / 2;
    // With a picture 20 high and a platform rectangle from 0 to 100, d starts at 10 and is 80
    // high, so the travel is 70. In a range of 0 to 1, value 0.5 then gives offset 35, knob y 35
    // and a picture centre at 45.
    double offset = static_cast<float>(floatValue() - minValue()) * (d.height() - h / 2) / (maxValue() - minValue());
    if (!std::isfinite(offset)) {
        offset = 0;
    }
    return {k.minX() - shift(), y0 + offset, k.width(), k.height()};
}

double OVVerticalSliderCell::valueForPoint(ui::Point point, const ui::Rect& bounds, bool) const {
    const ui::Rect d = drawingRectForBounds(bounds);
    const double h = imageSize().height;
    const double travel = d.height() - h / 2;
    // A control too short for the picture has no travel; returning the minimum keeps a zero or
    // negative divisor out of the division below.
    if (travel <= 0) {
        return minValue();
    }
    // The two halves of h cancel, leaving (point.y - d.minY()) / travel, the inverse of the knob's
    // centre: with d starting at 10 and a travel of 70, y 45 gives 0.5. Points past either end
    // clamp to the range's limits.
    const double fraction = std::clamp((point.y - h / 2 - (d.minY() - h / 2)) / travel, 0.0, 1.0);
    return minValue() + fraction * (maxValue() - minValue());
}

void OVVerticalSliderCell::drawBarInside(const ui::Rect& rect, bool) {
    const double x = rect.minX() - shift();
    const double h = rect.height() - imageSize().height / 2;
    unFillColor.set();
    ui::BezierPath::fillRect({x, rect.minY(), sliderWidth, h});
    double fraction = (doubleValue() - minValue()) / (maxValue() - minValue());
    if (!std::isfinite(fraction)) {
        fraction = 0;
    }
    fillColor.set();
    ui::BezierPath::fillRect({x, rect.minY(), sliderWidth, fraction * h});
}

void OVVerticalSliderCell::drawKnob(const ui::Rect& knobRect) {
    if (!knobImage) {
        return;
    }
    const ui::Size size = imageSize();
    // Only the knob rectangle's origin is used, and it already contains the shift; the size comes
    // from the picture.
    knobImage->drawInRect({knobRect.minX() + size.width * 0.7, knobRect.minY(), size.width, size.height}, {},
                          ui::CompositingOperation::SourceOver, 1.0);
}

bool OVVerticalSliderCell::continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) {
    // The whole view is marked because the fill's length changes with the value along with the
    // knob's place.
    if (ui::View* control = controlView()) {
        control->setNeedsDisplayInRect(control->bounds());
    }
    return ui::SliderCell::continueTracking(lastPoint, currentPoint, view);
}
