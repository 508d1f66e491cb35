/*
 * Computes one gain ramp per cycle in next, which advances the glide, and multiplies buffers by it
 * in apply, which keeps no state.
 */
#include "engine/effects/Surround3DGlide.h"

#include "platform/audio/dsp/VectorOps.h"

// real-time
Surround3DGlide::Ramp Surround3DGlide::next(float target, uint32_t frames) noexcept {
    if (!primed_) {
        primed_ = true;
        current_ = target_ = target;
        step_ = 0;
    } else if (target != target_) {
        target_ = target;
        step_ = (target_ - current_) / static_cast<float>(glideFrames_);
    }
    Ramp ramp{current_, current_};
    if (current_ != target_) {
        const float moved = current_ + step_ * static_cast<float>(frames);
        // Stops at the target instead of passing it: gliding 0 to 1 over 100 frames, cycles of 64
        // end at 0.64 and then 1, not 1.28.
        const bool reached = step_ == 0 || (step_ > 0 ? moved >= target_ : moved <= target_);
        current_ = reached ? target_ : moved;
        ramp.to = current_;
    }
    return ramp;
}

// real-time
void Surround3DGlide::apply(const Ramp& ramp, const float* in, float* out, uint32_t frames) noexcept {
    if (!in || !out || frames == 0) {
        return;
    }
    if (ramp.flat()) {
        dsp::multiply(in, 1, ramp.from, out, 1, frames);
        return;
    }
    const float slope = (ramp.to - ramp.from) / static_cast<float>(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        // With i + 1 the last frame gets ramp.to, where the next ramp begins.
        out[i] = in[i] * (ramp.from + slope * static_cast<float>(i + 1));
    }
}
