/*
 * Paints a slider in layers that share one value and one set of flags. drawBarInside() turns the
 * value into an x position, paints the whole track, then paints the filled part clipped to that
 * position, and drawKnob() colours the knob from the same gradient. sliderbarRect() and
 * thickness() supply the geometry, so the inset flag, stroke flag and track height shape all the
 * layers. Mouse tracking is left to the platform cell, with a wider hit area, a redraw on each
 * move and a notification at the end.
 */
#include "app/controls/OVOrvoSliderCell.h"

#include "app/controls/OVColorPalette.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <cmath>

namespace {

// The factory's result is dereferenced directly, here and in alternateGradient(), so the stops
// must stay a list it accepts.
ui::Gradient normalGradient() {
    return *ui::Gradient::withColorsAndLocations(
        {{colorDevice00B3CC(), 0}, {colorDeviceB366E6(), 0.75}, {colorDeviceE63380(), 1}});
}

ui::Gradient alternateGradient() {
    return *ui::Gradient::withColorsAndLocations({{color567F9E(), 0}, {color0C6DCE(), 0.75}, {color186FEB(), 1}});
}

} // namespace

OVOrvoSliderCell::OVOrvoSliderCell()
    : gradient_(normalGradient()), highlightGradient_(alternateGradient()),
      deactiveGradient_(
          ui::Gradient::withColorsAndLocations({{ui::Color::rgb(69 / 255.0, 165 / 255.0, 198 / 255.0, 0.5), 0.5},
                                                {ui::Color::rgb(210 / 255.0, 64 / 255.0, 119 / 255.0, 0.5), 1}})),
      deActiveHighlightGradient_(
          ui::Gradient::withColorsAndLocations({{colorDevice00B3CC().withAlphaComponent(0.5), 0},
                                                {colorDeviceB366E6().withAlphaComponent(0.5), 0.75},
                                                {colorDeviceE63380().withAlphaComponent(0.5), 1}})) {}

OVOrvoSliderCell::OVOrvoSliderCell(InterfaceFile)
    : gradient_(normalGradient()), highlightGradient_(alternateGradient()), shouldAddInset_(false), trackHeight_(0) {}

void OVOrvoSliderCell::redrawControlView() const {
    if (ui::View* view = controlView()) {
        view->setNeedsDisplay(true);
    }
}

void OVOrvoSliderCell::setDeactiveState(bool inactive) {
    if (inactive != deactiveState_) {
        deactiveState_ = inactive;
        redrawControlView();
    }
}

void OVOrvoSliderCell::setUseAlternateGradient(bool alternate) {
    if (alternate != useAlternateGradient_) {
        useAlternateGradient_ = alternate;
        redrawControlView();
    }
}

// The size is stored in the platform cell, but controlSize() reports it only for the glass slider
// and answers Regular otherwise.
void OVOrvoSliderCell::setUseEllipticalKnob(bool elliptical) {
    useEllipticalKnob_ = elliptical;
    setControlSize(elliptical ? ui::ControlSize::Large : ui::ControlSize::Small);
    redrawControlView();
}

ui::ControlSize OVOrvoSliderCell::controlSize() const {
    if (OVConfig::supportsLiquidGlass() && OVConfig::shouldUseLiquidGlassSlider()) {
        return ui::SliderCell::controlSize();
    }
    return ui::ControlSize::Regular;
}

// An empty inactive gradient falls through to the active one, so a reference to a member is
// returned in every case.
const ui::Gradient& OVOrvoSliderCell::sliderGradient() const {
    if (deactiveState_) {
        const auto& inactive = useAlternateGradient_ ? deActiveHighlightGradient_ : deactiveGradient_;
        if (inactive) {
            return *inactive;
        }
    }
    return useAlternateGradient_ ? highlightGradient_ : gradient_;
}

double OVOrvoSliderCell::valueFraction() const {
    const double fraction = (floatValue() - minValue()) / (maxValue() - minValue());
    // An empty range divides by zero, giving NaN or infinity; 5 in the range 5 to 5 is 0 / 0 and
    // becomes 0.
    return std::isfinite(fraction) ? fraction : 0.0;
}

ui::Rect OVOrvoSliderCell::sliderbarRect() const {
    const ui::Rect b = controlView() ? controlView()->bounds() : ui::Rect();
    // In a 200 × 24 view with a stroked 4-point track, t is 4 and y is 12 - 2 = 10: the inset bar
    // is {4, 10, 192, 4}, the other {6, 10, 186, 4}.
    const double t = thickness();
    const double y = b.height() / 2 - t / 2;
    if (shouldAddInset_) {
        return {b.minX() + t, y, b.width() - 2 * t, t};
    }
    return {b.minX() + t + 2, y, b.width() - 2 * t - 6, t};
}

void OVOrvoSliderCell::drawBarInside(const ui::Rect&, bool flipped) {
    const ui::Rect knob = knobRectFlipped(flipped);
    // The factor 1.4 moves the end of the fill across the knob as the value grows: at the minimum
    // it is the knob's left edge, at the maximum 0.7 of the knob's width further right, 14 points
    // for a knob 20 wide.
    float fraction = static_cast<float>((floatValue() - minValue()) * 1.4 / (maxValue() - minValue()));
    if (!std::isfinite(fraction)) {
        fraction = 0;
    }
    double end = knob.minX() + fraction * knob.width() / 2;
    if (floatValue() == minValue()) {
        end = knob.minX();
    }
    // The track goes first, because the fill is painted on top of it.
    drawRectFromStartToEnd();
    drawRectFromStartToKnob(end);
}

void OVOrvoSliderCell::drawRectFromStartToEnd() {
    const ui::Rect track = sliderbarRect().integral();
    // The radius follows trackHeight_ and not thickness(), so it does not change with the stroke
    // flag.
    ui::BezierPath path = ui::BezierPath::roundedRect(track, trackHeight_ / 2, trackHeight_ / 2);
    if (sliderTrackFillColor_) {
        (deactiveState_ ? sliderTrackFillColor_->withAlphaComponent(0.6) : *sliderTrackFillColor_).set();
    }
    path.fill();
}

void OVOrvoSliderCell::drawRectFromStartToKnob(double end) {
    ui::Rect track = sliderbarRect().integral();
    // Shrinking the fill by a point on each side leaves a rim of track visible as the outline: {4,
    // 10, 192, 4} becomes {5, 11, 190, 2}.
    if (shouldAddStroke_) {
        track = track.insetBy(1, 1);
    }
    ui::BezierPath path = ui::BezierPath::roundedRect(track, trackHeight_ / 2, trackHeight_ / 2);
    // The state is saved before clipping and restored at the end, or the clip would also cut off
    // the knob drawn later.
    ui::GraphicsContext::saveGraphicsState();
    // The width is the end itself, not its distance from the track's start: the product's look.
    ui::BezierPath::clipRect({track.minX(), track.minY(), end, track.height()});
    // An inactive bar is one flat colour; this method and drawKnob() ask for sliderGradient() only
    // while the cell is active.
    if (deactiveState_) {
        (shouldAddInset_ ? color383A3E_3() : ui::Color::rgb(92 / 255.0, 93 / 255.0, 93 / 255.0)).set();
        path.fill();
    } else {
        sliderGradient().drawInPath(path, 0);
    }
    ui::GraphicsContext::restoreGraphicsState();
}

void OVOrvoSliderCell::drawKnob(const ui::Rect& knobRect) {
    const bool glass = OVConfig::supportsLiquidGlass();
    // The capsule returns early, so hideKnob_, the inset and the gradient have no effect on it.
    // Without glass it has a fixed height of 14, centred vertically: a knob rectangle 24 high puts
    // it 5 points down.
    if (useEllipticalKnob_) {
        const ui::BezierPath capsule =
            glass ? ui::BezierPath::roundedRect(knobRect, knobRect.height() / 2, knobRect.height() / 2)
                  : ui::BezierPath::roundedRect(
                        {knobRect.minX() + 1.995, knobRect.minY() + (knobRect.height() - 14) / 2, 17.99, 14}, 7, 7);
        (deactiveState_ ? ui::Color::whiteColor().withAlphaComponent(0.5) : ui::Color::whiteColor()).set();
        capsule.fill();
        return;
    }
    ui::Rect k = knobRect;
    double inset = 0;
    if (glass) {
        inset = shouldAddStroke_ ? 1 : 0;
        // Cuts a centred square out of the wide glass knob: 40 × 20 moves right by 10 and becomes
        // 20 × 20.
        k.origin.x += (k.width() - k.height()) / 2;
        k.size.width = k.height();
    } else {
        inset = thickness();
    }
    if (shouldAddInset_) {
        k = k.insetBy(inset, inset);
    } else {
        k.size.width = k.height();
    }
    // An empty rectangle leaves the oval nothing to paint, while the steps around it stay the
    // same.
    if (hideKnob_) {
        k.size = {0, 0};
    }
    (deactiveState_ ? color383A3E() : sliderGradient().interpolatedColorAtLocation(valueFraction())).set();
    ui::BezierPath::oval(k).fill();
}

uint32_t OVOrvoSliderCell::hitTestForEvent(const ui::Event& event, const ui::Rect& frame, ui::View* view) {
    // A press anywhere in the view counts as trackable, not just one on the track or knob.
    if (view && view->bounds().contains(view->convertPointFromView(event.locationInWindow(), nullptr))) {
        return kHitTrackableArea;
    }
    return ui::SliderCell::hitTestForEvent(event, frame, view);
}

bool OVOrvoSliderCell::continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) {
    if (view) {
        // The whole view is marked, since the fill's length and the knob's colour both change with
        // the value.
        view->setNeedsDisplay(true);
    }
    return ui::SliderCell::continueTracking(lastPoint, currentPoint, view);
}

void OVOrvoSliderCell::stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) {
    stopTracking(lastPoint, stopPoint, view, mouseIsUp, true);
}

void OVOrvoSliderCell::stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp,
                                    bool postNotification) {
    if (postNotification) {
        // Posted before the platform cell ends its tracking, with the control as the object so
        // that observers can tell sliders apart.
        fnd::NotificationCenter::defaultCenter().post(kSliderMouseUpNotification, controlView());
    }
    ui::SliderCell::stopTracking(lastPoint, stopPoint, view, mouseIsUp);
}
