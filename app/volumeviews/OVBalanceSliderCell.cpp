/*
 * Draws the track and the centre mark in y-up coordinates, then the knob in the view's own. Both
 * rectangles are derived from the knob image's size, so another image moves the track as well as
 * the knob.
 */
#include "app/volumeviews/OVBalanceSliderCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

#include <cmath>

OVBalanceSliderCell::OVBalanceSliderCell() {
    setControlSize(ui::ControlSize::Small);
    knobImage_ = ui::Image::named(kKnobImageName);
}

ui::Rect OVBalanceSliderCell::trackRect(const ui::Rect& frame, const ui::Rect& bounds) const {
    const ui::Size knob = knobImage_ ? knobImage_->size() : ui::Size{};
    // Half a knob is left free at each end. A 200 by 20 frame with a 16-point knob gives x 8, y 4,
    // width 184.
    return {frame.minX() + knob.width * 0.5, bounds.size.height - knob.height, frame.size.width - knob.width,
            kTrackHeight};
}

ui::Rect OVBalanceSliderCell::knobRect(const ui::Rect& track, double position) const {
    const ui::Size knob = knobImage_ ? knobImage_->size() : ui::Size{};
    // At position 0.5 on that track the knob's x is 92, so its centre is at 100, the middle of the
    // track.
    return {position * track.size.width, (knob.height - kTrackHeight) * 0.5, knob.width, knob.height};
}

void OVBalanceSliderCell::drawWithFrame(const ui::Rect& frame, ui::View* view) {
    auto* slider = dynamic_cast<ui::Slider*>(view);
    ui::GraphicsContext* context = ui::GraphicsContext::current();
    if (!slider || !knobImage_ || !context) {
        return;
    }
    const bool enabled = isEnabled();
    const ui::Rect bounds = slider->bounds();
    const ui::Rect track = trackRect(frame, bounds);

    context->save();
    if (slider->isFlipped()) {
        // The track is placed in y-up terms: y' = b.height − y.
        context->scale(1, -1);
        // The track's y of 4 to 8 lands at 16 to 12 in a 20-point view, centred on 14 like the
        // knob, whose y runs from 6 to 22.
        context->translate(0, -bounds.height());
    }
    const ui::CompositingOperation operation = ui::GraphicsContext::currentCompositingOperation();
    context->setFillColor(kTrackColor.withAlphaComponent(enabled ? 0.6 : 0.3));
    context->fillRect(track, operation);
    context->setFillColor(kTrackColor.withAlphaComponent(enabled ? 1.0 : 0.4));
    // The floor keeps the one-point mark on a whole point when the track's middle is a fraction.
    context->fillRect({std::floor(track.midX()), track.minY(), 1, kTrackHeight}, operation);
    // The flip must be undone before the knob is drawn, since knobRect() is not in y-up terms.
    context->restore();

    const double range = maxValue() - minValue();
    // An empty range puts the knob at the left end instead of dividing by zero.
    const double position = range != 0 ? (doubleValue() - minValue()) / range : 0.0;
    knobImage_->drawInRect(knobRect(track, position), {}, ui::CompositingOperation::SourceOver, enabled ? 1.0 : 0.3,
                           true);
}
