/*
 * Paints a slider's track and knob, and widens the area where a click starts tracking. trackRect
 * derives the bar from the control view's bounds, while drawKnob works from the rectangle the
 * platform passes in. stopTracking lets the platform finish before it announces the release.
 */
#include "app/controls/OVCustomSliderCell.h"

#include "app/controls/OVThemeColor.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <cmath>

OVCustomSliderCell::OVCustomSliderCell()
    : rightPathColor(OVThemeColor::sliderRightPath()), leftPathColor(OVThemeColor::sliderLeftPath()) {}

ui::Rect OVCustomSliderCell::trackRect() const {
    const ui::Rect b = controlView() ? controlView()->bounds() : ui::Rect();
    // For bounds of 100 by 20 at the origin and a track height of 3, this gives (1.5, 8.5, 94, 3).
    return {b.minX() + trackHeight * 0.5, b.height() * 0.5 - trackHeight * 0.5, b.width() - 2 * trackHeight,
            trackHeight};
}

void OVCustomSliderCell::drawBarInside(const ui::Rect&, bool) {
    const ui::Rect track = trackRect();
    const ui::BezierPath path = ui::BezierPath::roundedRect(track, 2, 2);
    ui::GraphicsContext::saveGraphicsState();
    path.setClip();
    (isEnabled() ? rightPathColor : disabledColor).set();
    path.fill();
    ui::GraphicsContext::restoreGraphicsState();

    const float value = floatValue();
    // With that track, a range of 0 to 1 and a value of 0.5, length is (94 - 1.5) * 0.5 = 46.25,
    // and the clip below is 1.5 wider, 47.75.
    double length = (track.width() - track.minX()) / (maxValue() - minValue()) * (value - minValue());
    // An equal maximum and minimum divide by zero and give infinity or NaN. For bounds starting at
    // x = 0, a zero length then fails the next test, so no left part is drawn.
    if (!std::isfinite(length)) {
        length = 0;
    }
    if (length + track.minX() > trackHeight * 0.5) {
        ui::GraphicsContext::saveGraphicsState();
        // The clip sets the length: the whole track path is filled again and cut at the value, so
        // the left end keeps the track's rounding.
        ui::BezierPath::roundedRect({track.minX(), track.minY(), length + track.minX(), track.height()}, 2, 2)
            .addClip();
        (isEnabled() ? leftPathColor : disabledColor).set();
        path.fill();
        ui::GraphicsContext::restoreGraphicsState();
    }
}

void OVCustomSliderCell::drawKnob(const ui::Rect& knobRect) {
    const bool modern = OVSettingsEnvironment::current().isOperatingSystemAtLeast(26, 0, 0);
    ui::BezierPath path;
    if (useEllipticalKnob) {
        ui::Rect pill = knobRect;
        if (!modern) {
            // The pill has a fixed size here and is centred by height: in a knob rectangle 20 high
            // it sits 3 points down.
            pill = {knobRect.minX() + (17.99 - 14) / 2, knobRect.minY() + (knobRect.height() - 14) / 2, 17.99, 14};
        }
        path = ui::BezierPath::roundedRect(pill, pill.height() / 2, pill.height() / 2);
    } else {
        setControlSize(ui::ControlSize::Small);
        // The modern circle takes the full height of the knob rectangle and is centred by width.
        // The older one is inset by 3, so 20 by 20 becomes 14 by 14.
        const ui::Rect round = modern ? ui::Rect(knobRect.minX() + (knobRect.width() - knobRect.height()) / 2,
                                                 knobRect.minY(), knobRect.height(), knobRect.height())
                                      : knobRect.insetBy(3, 3);
        path = ui::BezierPath::oval(round);
    }
    (isEnabled() ? knobColor : disabledColor).set();
    path.fill();
}

uint32_t OVCustomSliderCell::hitTestForEvent(const ui::Event& event, const ui::Rect& frame, ui::View* view) {
    if (ui::View* control = controlView()) {
        // The null view stands for window coordinates, in which the event's location is given.
        if (control->bounds().contains(control->convertPointFromView(event.locationInWindow(), nullptr))) {
            return kHitTrackableArea;
        }
    }
    return ui::SliderCell::hitTestForEvent(event, frame, view);
}

void OVCustomSliderCell::stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) {
    ui::SliderCell::stopTracking(lastPoint, stopPoint, view, mouseIsUp);
    fnd::NotificationCenter::defaultCenter().post(kMouseUpNotification, this);
}
