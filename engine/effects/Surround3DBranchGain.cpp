/*
 * Turns a gain law into one gain per frame that depends on the stream position. process lines its
 * position up with the analyser's count, takes a pending fade and new targets, then walks the
 * frames between two grid gains, g0_ and g1_. Each evaluate call moves the glides one step and
 * consumes analyser changes, so it has to run once per grid point, in rising order.
 */
#include "engine/effects/Surround3DBranchGain.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Beyond this the gain's position and the analyser's count no longer describe the same stream (a cycle was fed
// to one and not the other): the gain takes the analyser's count again.
constexpr int64_t kLostAlignment = 2 * int64_t(LTMaximumFramesPerSlice);

} // namespace

void Surround3DBranchGain::configure(uint32_t glideFrames, uint32_t fadeFrames) {
    // Whole grid steps, at least one: 4800 frames make 75 steps, 100 make 1.
    glideSteps_ = std::max<uint32_t>(1, glideFrames / kGridFrames);
    fadeFrames_ = fadeFrames;
    primed_ = false;
}

// real-time
float Surround3DBranchGain::evaluate(int64_t at, const BassTreble& analyser, float BassTreble::Change::*factor, Law law,
                                     const void* context) noexcept {
    for (int i = 0; i < kValues; ++i) {
        if (stepsLeft_[size_t(i)] > 0) {
            const size_t k = size_t(i);
            --stepsLeft_[k];
            // The last step stores the target itself, so rounding in the sums leaves no remainder.
            current_[k] = stepsLeft_[k] == 0 ? targets_[k] : current_[k] + steps_[k];
        }
    }
    // Changes the analyser no longer keeps are passed over; the latest due one sets the factor.
    nextChange_ = std::max(nextChange_, analyser.changeCount() - BassTreble::kKeptChanges);
    while (nextChange_ < analyser.changeCount()) {
        const BassTreble::Change& change = analyser.change(nextChange_);
        if (change.position + kFactorDelay > at) {
            break;
        }
        factor_ = change.*factor;
        ++nextChange_;
    }
    float fade = 1.0f;
    if (fadeStart_ >= 0 && fadeFrames_ > 0) {
        // The clamp covers a grid point before the fade's start: position 100 primes at 64, which
        // is -36 frames into the fade and gives 0.
        fade = static_cast<float>(std::clamp(double(at - fadeStart_) / double(fadeFrames_), 0.0, 1.0));
        if (fade >= 1.0f) {
            fadeStart_ = -1;
        }
    }
    fade_ = fade;
    return law(context, current_, factor_, fade);
}

// real-time
void Surround3DBranchGain::process(float* x, float* gains, uint32_t frames, const Values& targets,
                                   const BassTreble& analyser, float BassTreble::Change::*factor, Law law,
                                   const void* context) noexcept {
    if (std::llabs(position_ - analyser.fed()) > kLostAlignment) {
        position_ = analyser.fed();
        // The grid still belongs to the old position, so it is built anew.
        primed_ = false;
    }
    if (fadePending_.exchange(false, std::memory_order_acq_rel)) {
        fadeStart_ = position_;
    }
    for (int i = 0; i < kValues; ++i) {
        const size_t k = size_t(i);
        if (!primed_) {
            current_[k] = targets_[k] = targets[k];
            stepsLeft_[k] = 0;
        } else if (targets[k] != targets_[k]) {
            // A target changed in mid-glide starts a full glide from the value reached so far.
            targets_[k] = targets[k];
            stepsLeft_[k] = glideSteps_;
            steps_[k] = (targets_[k] - current_[k]) / static_cast<float>(glideSteps_);
        }
    }
    if (!primed_) {
        primed_ = true;
        gridAt_ = position_ - position_ % kGridFrames;
        g0_ = evaluate(gridAt_, analyser, factor, law, context);
        g1_ = evaluate(gridAt_ + kGridFrames, analyser, factor, law, context);
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const int64_t t = position_ + i;
        // One step is enough, as t rises by one frame at a time.
        if (t >= gridAt_ + kGridFrames) {
            gridAt_ += kGridFrames;
            g0_ = g1_;
            g1_ = evaluate(gridAt_ + kGridFrames, analyser, factor, law, context);
        }
        // 16 frames past the grid point, a quarter of the way from g0_ to g1_.
        const float g = g0_ + (g1_ - g0_) * (static_cast<float>(t - gridAt_) / static_cast<float>(kGridFrames));
        gains[i] = g;
        if (x) {
            x[i] *= g;
        }
    }
    position_ += frames;
}
