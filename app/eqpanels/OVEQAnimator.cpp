/*
 * Moves equalizer lines from their previous values to their targets by writing an interpolated
 * value into each moving line at every timer tick. setEqLines() captures the targets,
 * startAnimating() arms the timer, and animationTimerFired() steps until the time is up or nothing
 * moves; stopAnimating() then lands on the targets and makes them the next start. The lines are
 * both input and output, so the targets must be read before the first tick overwrites the lines.
 */
#include "app/eqpanels/OVEQAnimator.h"

#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"

#include <cmath>

OVEQAnimator::OVEQAnimator(OVEQView* eqView) : eqView_(eqView) {}

OVEQAnimator::~OVEQAnimator() {
    if (animationTimer_) {
        animationTimer_->invalidate();
    }
}

// The previous values stay untouched, so the lines may already show their new values here and the
// next run still starts from the old ones.
void OVEQAnimator::setEqLines(std::vector<std::shared_ptr<OVEQLineView>> lines) {
    currentEqLineValues_.clear();
    for (const auto& line : lines) {
        currentEqLineValues_.push_back(line->floatValue());
    }
    eqLines_ = std::move(lines);
}

void OVEQAnimator::startAnimating() {
    if (isAnimating()) {
        return;
    }
    // Time starts one tick in, so the first firing already moves the bands instead of repeating
    // the start.
    currentTime_ = kTickInterval;
    fnd::Dictionary info;
    info[kAnimationDurationKey] = fnd::Value(kAnimationDuration);
    // The timer holds the animator by address: the animator invalidates it before it goes.
    animationTimer_ = fnd::Timer::make(
        kTickInterval, true,
        [this](fnd::Timer& timer) {
            animationTimerFired(static_cast<float>(timer.userInfo()[kAnimationDurationKey].doubleValue()));
        },
        fnd::Value(std::move(info)));
    fnd::RunLoop::current().addTimer(animationTimer_, fnd::kRunLoopCommonModes);
}

// Without a run under way this still writes the targets into the lines and asks for a redraw.
void OVEQAnimator::stopAnimating() {
    if (animationTimer_) {
        animationTimer_->invalidate();
        animationTimer_.reset();
    }
    didEndAnimation();
}

void OVEQAnimator::didEndAnimation() {
    prevEqLineValues_ = currentEqLineValues_;
    for (size_t i = 0; i < eqLines_.size() && i < currentEqLineValues_.size(); ++i) {
        eqLines_[i]->setFloatValue(currentEqLineValues_[i]);
    }
    redisplay();
}

void OVEQAnimator::abortAnimation() {
    if (animationTimer_) {
        animationTimer_->invalidate();
        animationTimer_.reset();
    }
    // The stage is empty only until the first tick has run; until then the targets serve as the
    // next start.
    if (!animationStageEqLineValues_.empty()) {
        prevEqLineValues_.assign(animationStageEqLineValues_.begin(), animationStageEqLineValues_.end());
    } else {
        prevEqLineValues_ = currentEqLineValues_;
    }
}

void OVEQAnimator::didUpdateSource() {
    prevEqLineValues_ = currentEqLineValues_;
}

bool OVEQAnimator::animationSourceNeedsUpdate(const std::vector<std::shared_ptr<OVEQLineView>>& lines) const {
    if (currentEqLineValues_.size() != lines.size()) {
        return true;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // NaN compares unequal to everything, itself included.
        if (!(currentEqLineValues_[i] == lines[i]->floatValue())) {
            return true;
        }
    }
    return false;
}

void OVEQAnimator::animationTimerFired(float duration) {
    const double d = duration;
    animationStageEqLineValues_.clear();
    bool moved = false;
    for (size_t i = 0; i < eqLines_.size(); ++i) {
        const double previous = i < prevEqLineValues_.size() ? prevEqLineValues_[i] : 0.0;
        const double target = i < currentEqLineValues_.size() ? currentEqLineValues_[i] : 0.0;
        // A NaN difference fails this test, so such a band counts as moving and keeps the run
        // going.
        if ((target - previous) * 1000000.0 == 0.0) {
            animationStageEqLineValues_.push_back(target);
            continue;
        }
        // Worked out from the run's fixed start, not from the last stage: 0 to 6 over 0.3 gives
        // 0.4 at time 0.02 and 0.8 at 0.04.
        const double value = previous + (target - previous) / d * currentTime_;
        animationStageEqLineValues_.push_back(value);
        eqLines_[i]->setFloatValue(static_cast<float>(value));
        moved = true;
    }
    if (moved) {
        currentTime_ += kTickInterval;
        if (currentTime_ < d) {
            redisplay();
            return;
        }
    }
    stopAnimating();
}

void OVEQAnimator::redisplay() {
    if (eqView_) {
        eqView_->setNeedsDisplay(true);
    }
}
