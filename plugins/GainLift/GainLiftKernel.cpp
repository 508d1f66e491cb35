/*
 * Boosts one channel and derives the next block's gain from the level just produced. process forms
 * a target from the owner's parameters and the two factors, ramps to it from the last gain, and
 * passes the output's mean square to follow. follow also runs with the limiter off, so the factors
 * stay current for when it is switched on.
 */
#include "plugins/GainLift/GainLiftKernel.h"

#include "plugins/GainLift/GainLift.h"

#include <algorithm>
#include <cmath>

GainLiftKernel::GainLiftKernel(const GainLift& owner) : owner_(owner) {}

// real-time
void GainLiftKernel::process(const float* in, float* out, uint32_t frames) noexcept {
    if (!in || !out) {
        return;
    }
    if (const float gain = owner_.gain(); std::isfinite(gain)) {
        gain_ = std::min(gain, kMaximumGain);
    }
    float target = owner_.limiterOn() ? static_cast<float>(gain_ * strengthFactor_ * limiterFactor_) : gain_;
    target = std::max(target, 1.0f);
    // The first block starts on its target, with no earlier gain to ramp from.
    if (!started_) {
        appliedGain_ = target;
        started_ = true;
    }
    const double rate = owner_.sampleRate();
    const uint32_t longest = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(kRampSeconds * rate)));
    // At 48 kHz the longest ramp is 480 samples; a shorter block ramps over its whole length and
    // still ends on the target.
    const uint32_t ramp = target == appliedGain_ ? 0 : std::min(frames, longest);
    const float start = appliedGain_;
    const float step = ramp ? (target - start) / static_cast<float>(ramp) : 0.0f;

    // The boost and the block's mean square in one pass, four partial sums so that the loops vectorize.
    float sums[4] = {0, 0, 0, 0};
    uint32_t i = 0;
    // The ramp's last sample takes the target itself, so rounding never leaves the gain beside it.
    const uint32_t rampBody = ramp ? ramp - 1 : 0;
    for (; i + 4 <= rampBody; i += 4) {
        for (uint32_t k = 0; k < 4; ++k) {
            const float y = in[i + k] * (start + step * static_cast<float>(i + k + 1));
            out[i + k] = y;
            sums[k] += y * y;
        }
    }
    for (; i < rampBody; ++i) {
        const float y = in[i] * (start + step * static_cast<float>(i + 1));
        out[i] = y;
        sums[0] += y * y;
    }
    for (; i + 4 <= frames; i += 4) {
        for (uint32_t k = 0; k < 4; ++k) {
            const float y = in[i + k] * target;
            out[i + k] = y;
            sums[k] += y * y;
        }
    }
    for (; i < frames; ++i) {
        const float y = in[i] * target;
        out[i] = y;
        sums[0] += y * y;
    }
    appliedGain_ = target;
    const double mean = frames > 0 ? double((sums[0] + sums[1]) + (sums[2] + sums[3])) / frames : 0.0;
    follow(mean, frames);
}

// real-time
void GainLiftKernel::follow(double meanSquare, uint32_t frames) noexcept {
    if (!std::isfinite(meanSquare)) {
        // The block carries no level worth following; the follower resumes with the next one.
        return;
    }
    const double level = 10.0 * std::log10(meanSquare + kSilenceFloor);
    // The old value weighs 14 parts to 1: from -4 dB, one silent block at -128 dB gives (-56 -
    // 128) / 15, about -12.3 dB.
    smoothedLevel_ = (smoothedLevel_ * kSmoothingWeight + level) / (kSmoothingWeight + 1.0);

    if (const float strength = owner_.strength(); std::isfinite(strength)) {
        strength_ = std::clamp(strength, 0.0f, 1.0f);
    }
    if (strength_ < 0.5f) {
        // Scaled by block length, so the glide takes the same time at any block size: 480 frames
        // at 48 kHz add 0.016.
        limiterFactor_ = std::min(1.0, limiterFactor_ + kLetGoPerSecond * frames / owner_.sampleRate());
        strengthFactor_ = 1.0f;
        return;
    }
    const double distance = std::fabs(std::fabs(level) - std::fabs(kThresholdDb));
    if (smoothedLevel_ > kThresholdDb) {
        limiterFactor_ = std::max(kLimiterFloor, limiterFactor_ - kFallPerDb * distance);
    } else {
        limiterFactor_ = std::min(1.0, limiterFactor_ + kRisePerDb * distance);
    }
    // Strength 1 gives 0.56, 0.7 gives 0.86, and 0.56 or less gives 1.
    strengthFactor_ = std::min(1.0f, kStrengthOffset + (1.0f - strength_));
}
