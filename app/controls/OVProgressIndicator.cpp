/*
 * Animates the fins by recomputing their colours on a repeating timer. Each tick stores one faded
 * colour per fin for the current position, asks for a redraw and then moves the position on.
 * Drawing takes the stored colours while animating and the plain stroke colour at full alpha when
 * stopped.
 */
#include "app/controls/OVProgressIndicator.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/BezierPath.h"

#include <algorithm>
#include <cmath>

OVProgressIndicator::OVProgressIndicator(ui::Rect frame) : ui::View(frame), strokeColor_(ui::Color::whiteColor()) {
    finColors_.reserve(kFinCount);
}

OVProgressIndicator::OVProgressIndicator(ui::Rect frame, InterfaceFile) : ui::View(frame) {
    finColors_.reserve(kFinCount);
}

OVProgressIndicator::~OVProgressIndicator() {
    // The run loop holds the timer too, so dropping this pointer alone would not stop it.
    if (animationTimer_) {
        animationTimer_->invalidate();
    }
}

double OVProgressIndicator::alphaValueForPosition(int index) const {
    // At position 0, fin 0 has alpha 1, fin 1 has 0.85 and fin 11 about 0.17. At position 1, fin
    // 11 gives 12 mod 12 = 0 and becomes the bright one, so the lead moves down the indices.
    return std::pow(0.85, (index + position_) % kFinCount);
}

void OVProgressIndicator::setStrokeColor(ui::Color color) {
    if (strokeColor_ && *strokeColor_ == color) {
        return;
    }
    strokeColor_ = color;
    finColors_.clear();
    for (int i = 0; i < kFinCount; ++i) {
        // Uses the current position, so a colour changed during the animation keeps its phase.
        finColors_.push_back(color.withAlphaComponent(alphaValueForPosition(i)));
    }
    setNeedsDisplay(true);
}

void OVProgressIndicator::startAnimation() {
    // A second start neither adds a timer nor sends the lead back to the beginning.
    if (isAnimating_) {
        return;
    }
    stopTimer();
    isAnimating_ = true;
    position_ = 0;
    std::weak_ptr<ui::View> weak = weak_from_this();
    animationTimer_ = fnd::Timer::make(kFrameInterval, true, [this, weak](fnd::Timer& timer) {
        // The callback uses a raw `this`, so it first checks that the view still lives. A view
        // that no shared pointer owns counts as gone, and its first tick ends the timer.
        if (weak.expired()) {
            timer.invalidate();
            return;
        }
        updateFrame();
    });
    fnd::RunLoop& loop = fnd::RunLoop::current();
    // The event tracking mode keeps the fins turning while the user drags or has a menu open.
    for (const char* mode : {fnd::kRunLoopCommonModes, fnd::kDefaultRunLoopMode, fnd::kEventTrackingRunLoopMode}) {
        loop.addTimer(animationTimer_, mode);
    }
}

void OVProgressIndicator::stopAnimation() {
    isAnimating_ = false;
    stopTimer();
    setNeedsDisplay(true);
}

void OVProgressIndicator::stopTimer() {
    if (animationTimer_) {
        animationTimer_->invalidate();
        animationTimer_.reset();
    }
}

void OVProgressIndicator::updateFrame() {
    const ui::Color base = strokeColor_.value_or(ui::Color::clear());
    for (int i = 0; i < kFinCount; ++i) {
        const ui::Color fin = base.withAlphaComponent(std::max(0.0, alphaValueForPosition(i)));
        // The first tick may find the list empty and fills it; later ticks overwrite in place, so
        // it stays at twelve.
        if (i < static_cast<int>(finColors_.size())) {
            finColors_[static_cast<size_t>(i)] = fin;
        } else {
            finColors_.push_back(fin);
        }
    }
    setNeedsDisplay(true);
    // Moved on only after the colours are made, so the first tick shows position 0.
    position_ = (position_ + 1) % kFinCount;
}

void OVProgressIndicator::drawRect(const ui::Rect&) {
    const ui::Rect b = bounds();
    // Everything scales with the shorter side: at 32 points a fin runs from 7.5 to 13.5 points off
    // the centre, about 2.75 wide.
    const double s = std::min(b.width(), b.height());
    ui::AffineTransform place = ui::AffineTransform::translation(b.width() / 2, b.height() / 2);
    for (int i = 0; i < kFinCount; ++i) {
        if (i < static_cast<int>(finColors_.size())) {
            ui::BezierPath fin;
            fin.moveTo({0, 0.234375 * s});
            fin.lineTo({0, 0.421875 * s});
            fin.setLineWidth(0.085935 * s);
            fin.transform(place);
            (isAnimating_ ? finColors_[static_cast<size_t>(i)]
                          : strokeColor_.value_or(ui::Color::clear()).withAlphaComponent(1))
                .setStroke();
            fin.stroke();
        }
        // Turns even when a fin was not drawn, so each index keeps its own angle; twelve steps of
        // 30 degrees close the circle.
        place = place.rotated(30);
    }
}
