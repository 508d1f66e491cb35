/*
 * Draws the progress bar and turns a drag into one pause and one resume of playback. The value's
 * ratio sets the width of the fill, which the bar drawing stores and the knob drawing then reads,
 * so the bar must be drawn first. During a drag a flag remembers that playback was paused here,
 * and the release consults that flag alone.
 */
#include "app/musicviews/OVPlayerSliderCell.h"

#include "app/settings/OVConfig.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/View.h"

#include <cmath>

ui::Color colorFromRGBHex(uint32_t rgb, double alpha) {
    // Bits above the lowest 24 are masked off, so opacity comes only from the second argument.
    // 0x80402B gives 0.5, 0.25 and 0.16796875.
    return ui::Color::rgb(((rgb >> 16) & 0xFF) / 256.0, ((rgb >> 8) & 0xFF) / 256.0, (rgb & 0xFF) / 256.0, alpha);
}

OVPlayerSliderCell::OVPlayerSliderCell() = default;

double OVPlayerSliderCell::valueRatio() const {
    const double ratio = (doubleValue() - minValue()) / (maxValue() - minValue());
    // An empty range (nothing loaded yet) would otherwise put the knob at a rectangle of NaNs.
    return std::isfinite(ratio) ? ratio : 0.0;
}

void OVPlayerSliderCell::drawBarInside(const ui::Rect& rect, bool) {
    const ui::View* view = controlView();
    const double frameWidth = view ? view->frame().width() : rect.width();
    // The newer look runs the track the whole width; the older one stops short by the knob's width.
    const double basis = OVConfig::supportsLiquidGlass() ? frameWidth : frameWidth - kKnobWidth;
    // For a 203-point control at half its range this is 101.5 in the newer look and 100 in the
    // older, where a full bar ends at 200 and leaves the last 3 points to the knob.
    finalWidth_ = valueRatio() * basis;
    unFillColor.set();
    ui::BezierPath::fillRect({rect.origin.x, rect.origin.y, rect.width(), kTrackHeight});
    fillColor.set();
    ui::BezierPath::fillRect({rect.origin.x, rect.origin.y, finalWidth_, kTrackHeight});
}

void OVPlayerSliderCell::drawKnob(const ui::Rect&) {
    if (!shouldDrawKnob) {
        return;
    }
    const double y = OVConfig::supportsLiquidGlass() ? -1.0 : 1.0;
    // The passed rectangle is ignored in favour of the stored fill width. At opacity 0 the knob is
    // still filled, only invisibly.
    knobColor.withAlphaComponent(knobAlpha).set();
    ui::BezierPath::roundedRect({finalWidth_, y, kKnobWidth, kKnobHeight}, cornerRadius, cornerRadius).fill();
}

ui::Rect OVPlayerSliderCell::knobRectFlipped(bool) const {
    const ui::Rect bounds = controlBounds();
    const double x = valueRatio() * (bounds.width() - kKnobWidth);
    // An 11-point control at origin 0 gives y = 0; a 20-point one gives 4.5, rounded up to 5.
    const double y = std::round(static_cast<float>((bounds.height() - kKnobHeight) * 0.5 + bounds.origin.y));
    return {x, y, kKnobWidth, kKnobHeight};
}

bool OVPlayerSliderCell::continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) {
    if (ui::View* control = controlView()) {
        control->setNeedsDisplay(true);
    }
    // Only what plays is paused, so that only a drag that paused playback resumes it.
    if (!shouldPause_ && isPlaying_ && isPlaying_()) {
        // The flag limits the pause to one call per drag. Until it is set, every step asks again,
        // so playback that begins in mid-drag is paused too.
        shouldPause_ = true;
        if (auto d = delegate()) {
            d->pausePlaybackForScrubbing();
        }
    }
    return ui::SliderCell::continueTracking(lastPoint, currentPoint, view);
}

void OVPlayerSliderCell::stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) {
    if (shouldPause_) {
        // Cleared before the delegate is called, so the next drag starts afresh even if the
        // delegate is gone.
        shouldPause_ = false;
        if (auto d = delegate()) {
            d->resumePlaybackAfterScrubbing();
        }
    }
    ui::SliderCell::stopTracking(lastPoint, stopPoint, view, mouseIsUp);
}
