#include "plugins/GainLift/GainLiftKernel.h"

#include "plugins/GainLift/GainLift.h"

#include <algorithm>
#include <cmath>

GainLiftKernel::GainLiftKernel(const GainLift& owner, uint32_t maxFrames) : owner_(owner), levelBuffer_(maxFrames) {}

// real-time
void GainLiftKernel::process(const float* in, float* out, uint32_t frames) noexcept {
    if (!in || !out) {
        return;
    }
    const float gain = owner_.gain();
    float applied = owner_.limiterOn() ? static_cast<float>(gain * strengthFactor_ * limiterFactor_) : gain;
    applied = std::max(applied, 1.0f);
    for (uint32_t i = 0; i < frames; ++i) {
        out[i] = in[i] * applied;
    }

    // Level of the boosted block, over no more samples than the buffer holds.
    const uint32_t measured = std::min<uint32_t>(frames, static_cast<uint32_t>(levelBuffer_.size()));
    double sum = 0.0;
    for (uint32_t i = 0; i < measured; ++i) {
        levelBuffer_[i] = out[i] * out[i];
        sum += levelBuffer_[i];
    }
    const double mean = measured > 0 ? static_cast<float>(sum / measured) : 0.0;
    const double level = 10.0 * std::log10(mean + kSilenceFloor);
    smoothedLevel_ = (smoothedLevel_ * kSmoothingWeight + level) / (kSmoothingWeight + 1.0);

    const float strength = owner_.strength();
    if (strength < 0.5f) {
        limiterFactor_ = 1.0;
        strengthFactor_ = 1.0f;
        return;
    }
    const double distance = std::fabs(std::fabs(level) - std::fabs(kThresholdDb));
    if (smoothedLevel_ > kThresholdDb) {
        limiterFactor_ = std::max(kLimiterFloor, limiterFactor_ - kFallPerDb * distance);
    } else {
        limiterFactor_ = std::min(1.0, limiterFactor_ + kRisePerDb * distance);
    }
    strengthFactor_ = std::min(1.0f, kStrengthOffset + (1.0f - strength));
}
