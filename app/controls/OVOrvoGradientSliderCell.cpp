/*
 * Draws a slider whose fill grows from the track's middle in either direction. The track rectangle
 * is the common base: `locationForValue` maps values onto it, and the bar drawing clips the
 * gradient between the middle and that location. The knob takes its colour from the same gradient.
 */
#include "app/controls/OVOrvoGradientSliderCell.h"

#include "app/controls/OVColorPalette.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

ui::Rect OVOrvoGradientSliderCell::sliderbarRect() const {
    const ui::Rect b = controlView() ? controlView()->bounds() : ui::Rect();
    const double t = thickness();
    // Inset by one thickness at each end: a 200 by 20 view with thickness 4 gives a track from x =
    // 4 to x = 196, at y = 8.
    return {b.minX() + t, b.height() / 2 - t / 2, b.width() - 2 * t, t};
}

double OVOrvoGradientSliderCell::locationForValue(double value) const {
    const ui::Rect track = sliderbarRect();
    const double offset = (value - minValue()) * track.width() / (maxValue() - minValue());
    // An empty range divides by zero, and the resulting infinity or NaN is replaced by the track's
    // start.
    return track.minX() + (std::isfinite(offset) ? offset : 0.0);
}

void OVOrvoGradientSliderCell::drawBarInside(const ui::Rect&, bool) {
    drawRectFromStartToEnd();
    drawRectFromStartToKnob(0);
}

void OVOrvoGradientSliderCell::drawRectFromStartToKnob(double) {
    const ui::Rect track = sliderbarRect();
    const double middle = track.minX() + track.width() / 2;
    ui::Rect filled = track.integral();
    if (shouldAddStroke()) {
        filled = filled.insetBy(1, 1);
    }
    ui::BezierPath path = ui::BezierPath::roundedRect(filled, trackHeight() / 2, trackHeight() / 2);
    ui::GraphicsContext::saveGraphicsState();
    const double location = locationForValue(floatValue());
    const double from = std::min(middle, location);
    // Only the clip moves with the value; the path spans the whole track, so the gradient's
    // colours stay in place. On a track from 4 to 196 with range -12 to 12, the value 6 clips 100
    // to 148 and -6 clips 52 to 100.
    ui::BezierPath::clipRect({from, filled.minY(), std::max(middle, location) - from, filled.height()});
    if (!deactiveState() || useDeactiveGradient()) {
        sliderGradient().drawInPath(path, 0);
    } else {
        (shouldAddInset() ? color383A3E_3() : ui::Color::rgb(92 / 255.0, 93 / 255.0, 93 / 255.0)).set();
        path.fill();
    }
    ui::GraphicsContext::restoreGraphicsState();
    (deactiveState() ? ui::Color::rgb(56 / 255.0, 58 / 255.0, 62 / 255.0) : color437FC9()).set();
    // Drawn after the clip is restored, so the mark shows at its full width even when the value is
    // at the centre and the clip is empty.
    ui::BezierPath::fillRect({middle - 1, filled.minY(), 2, filled.height()});
}

void OVOrvoGradientSliderCell::drawKnob(const ui::Rect& knobRect) {
    if (useEllipticalKnob()) {
        OVOrvoSliderCell::drawKnob(knobRect);
        return;
    }
    ui::Rect k = knobRect;
    double inset = thickness();
    if (OVConfig::supportsLiquidGlass()) {
        inset = shouldAddStroke() ? 1 : 0;
        // The shift has to come before the width changes: a 28 by 20 rectangle moves right by 4
        // and then becomes a centred 20 by 20 square.
        k.origin.x += (k.width() - k.height()) / 2;
        k.size.width = k.height();
    }
    k = k.insetBy(inset, inset);
    (deactiveState() ? color383A3E() : sliderGradient().interpolatedColorAtLocation(valueFraction())).set();
    ui::BezierPath::oval(k).fill();
}

void OVOrvoGradientSliderCell::stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) {
    // Posted with the control as its object, so observers can tell sliders apart, and before the
    // base class finishes the tracking.
    fnd::NotificationCenter::defaultCenter().post(kIntensitySliderMouseUpNotification, controlView());
    OVOrvoSliderCell::stopTracking(lastPoint, stopPoint, view, mouseIsUp, false);
}
