/*
 * Draws a progress bar or a spinner from a few stored settings and one animation phase. The
 * setters store their value and ask for a redraw; drawRect then picks the routine for the current
 * style. A repeating timer, held from startAnimation until stopAnimation, advances the phase, and
 * holding it is also what counts as animating. Drawing reads the phase only when indeterminate; a
 * determinate indicator is drawn from fraction().
 */
#include "platform/ui/ProgressIndicator.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr int kFins = 12;
constexpr Color kTrackColor = Color::white(1.0, 0.15);
constexpr Color kFinColor = Color::white(1.0, 0.85);

double barThickness(ControlSize size) {
    return size == ControlSize::Small || size == ControlSize::Mini ? 4.0 : 6.0;
}

} // namespace

ProgressIndicator::ProgressIndicator(Rect frame) : View(frame) {}

ProgressIndicator::~ProgressIndicator() {
    // The run loop was handed the same timer, so it is invalidated here rather than merely
    // released.
    if (timer_) {
        timer_->invalidate();
    }
}

void ProgressIndicator::setStyle(Style style) {
    style_ = style;
    setNeedsDisplay(true);
}

void ProgressIndicator::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    setNeedsDisplay(true);
}

// Leaves value_ as it is, even when it now lies outside the range; fraction() clamps what gets
// drawn.
void ProgressIndicator::setMinValue(double value) {
    minValue_ = value;
    setNeedsDisplay(true);
}

void ProgressIndicator::setMaxValue(double value) {
    maxValue_ = value;
    setNeedsDisplay(true);
}

void ProgressIndicator::setDoubleValue(double value) {
    // Sorting the limits keeps std::clamp's rule that low must not exceed high, which min and max
    // can break while they are being changed one at a time.
    value_ = std::clamp(value, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    setNeedsDisplay(true);
}

void ProgressIndicator::setControlSize(ControlSize size) {
    controlSize_ = size;
    setNeedsDisplay(true);
}

void ProgressIndicator::setDisplayedWhenStopped(bool displayed) {
    displayedWhenStopped_ = displayed;
    setNeedsDisplay(true);
}

double ProgressIndicator::fraction() const {
    double range = maxValue_ - minValue_;
    // Equal limits would divide by zero. A reversed range still works: min 10, max 0 and value 4
    // give -6 / -10 = 0.6.
    return range == 0.0 ? 0.0 : std::clamp((value_ - minValue_) / range, 0.0, 1.0);
}

void ProgressIndicator::startAnimation(ActionTarget*) {
    // A second timer would advance phase_ at double speed, so a repeated start does nothing.
    if (timer_) {
        return;
    }
    // The tick touches the view only after this pointer shows that it still exists. The indicator
    // must therefore be owned by a shared_ptr; otherwise the pointer is empty and phase_ stays
    // put.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = fnd::Timer::make(kAnimationInterval, true, [this, weak](fnd::Timer&) {
        if (weak.expired()) {
            return;
        }
        // Adds the nominal interval, not measured time: 15 ticks make 0.5, and late ticks slow the
        // motion.
        phase_ += kAnimationInterval;
        setNeedsDisplay(true);
    });
    fnd::RunLoop::main().addTimer(timer_, fnd::kRunLoopCommonModes);
    setNeedsDisplay(true);
}

void ProgressIndicator::stopAnimation(ActionTarget*) {
    if (!timer_) {
        return;
    }
    timer_->invalidate();
    // Clearing the pointer makes isAnimating() false and allows a new start. phase_ is kept, so
    // the motion resumes where it stopped.
    timer_.reset();
    setNeedsDisplay(true);
}

Size ProgressIndicator::intrinsicContentSize() const {
    if (style_ == Style::Bar) {
        return {kNoIntrinsicMetric, barThickness(controlSize_)};
    }
    double side = controlSize_ == ControlSize::Small ? 16.0 : controlSize_ == ControlSize::Mini ? 10.0 : 32.0;
    return {side, side};
}

void ProgressIndicator::drawRect(const Rect&) {
    // This applies to a determinate indicator too: if hidden while stopped, it must be started to
    // show its value.
    if (!isAnimating() && !displayedWhenStopped_) {
        return;
    }
    if (style_ == Style::Bar) {
        drawBar();
    } else {
        drawSpinner();
    }
}

void ProgressIndicator::drawBar() {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    Rect b = bounds();
    // A frame lower than the nominal thickness thins the bar instead of letting it spill over.
    double t = std::min(b.height(), barThickness(controlSize_));
    Rect track(b.minX(), b.midY() - t / 2, b.width(), t);
    double radius = t / 2;
    context->setFillColor(kTrackColor);
    context->fillPath(BezierPath::roundedRect(track, radius, radius));
    Rect filled;
    if (indeterminate_) {
        // A segment a third as long as the track runs across it once a second.
        double segment = track.width() / 3;
        // The travel includes the segment's own length, so it enters and leaves out of sight. On a
        // track 90 wide the segment is 30: phase 0 puts it at -30, 0.5 at 30, and just before 1 it
        // is close to 90. The intersection below trims whatever sticks out.
        double position = std::fmod(phase_, 1.0) * (track.width() + segment) - segment;
        filled = Rect(track.minX() + position, track.minY(), segment, t).intersection(track);
    } else {
        filled = {track.minX(), track.minY(), track.width() * fraction(), t};
    }
    if (!filled.isEmpty()) {
        context->setFillColor(Color::systemBlue());
        context->fillPath(BezierPath::roundedRect(filled, radius, radius));
    }
}

void ProgressIndicator::drawSpinner() {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    Rect b = bounds();
    double side = std::min(b.width(), b.height());
    Point c = b.center();
    if (!indeterminate_) {
        Rect circle(c.x - side / 2 + 1, c.y - side / 2 + 1, side - 2, side - 2);
        context->setStrokeColor(kTrackColor);
        context->strokePath(BezierPath::oval(circle));
        double f = fraction();
        if (f > 0) {
            BezierPath pie;
            pie.moveTo(c);
            // From twelve o'clock, clockwise on screen.
            double start = isFlipped() ? -90.0 : 90.0;
            // A quarter done ends at three o'clock either way: -90 + 90 = 0 when flipped, 90 - 90
            // = 0 when not.
            double end = isFlipped() ? start + 360.0 * f : start - 360.0 * f;
            pie.appendArc(c, side / 2 - 2, start, end, !isFlipped());
            pie.closePath();
            context->setFillColor(kFinColor);
            context->fillPath(pie);
        }
        return;
    }
    // Phase 0.5 gives 6, the fin at six o'clock; the remainder starts a new turn after each whole
    // second.
    int leading = static_cast<int>(std::floor(phase_ * kFins)) % kFins;
    for (int i = 0; i < kFins; ++i) {
        // Fin i points i twelfths of a turn clockwise from twelve o'clock; the leading fin is brightest.
        double angle = 2 * M_PI * i / kFins;
        Point direction(std::sin(angle), isFlipped() ? -std::cos(angle) : std::cos(angle));
        // Adding kFins keeps the remainder from going negative: with fin 2 leading, fin 5 is 9
        // behind and gets 0.8^9, about 13% of the leading fin's alpha.
        int behind = (leading - i + kFins) % kFins;
        BezierPath fin;
        fin.moveTo(c + direction * (side * 0.25));
        fin.lineTo(c + direction * (side * 0.45));
        // The floor matters for small spinners: a side of 10 would give a line only 0.9 wide.
        fin.setLineWidth(std::max(1.0, side * 0.09));
        fin.setLineCapStyle(BezierPath::LineCap::Round);
        context->setStrokeColor(kFinColor.withAlphaComponent(kFinColor.alphaComponent() * std::pow(0.8, behind)));
        context->strokePath(fin);
    }
}

} // namespace ui
