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
    const float gain = owner_.gain();
    float applied = owner_.limiterOn() ? static_cast<float>(gain * strengthFactor_ * limiterFactor_) : gain;
    applied = std::max(applied, 1.0f);
    // The boost and the block's mean square in one pass, four partial sums so that the loop vectorizes.
    float sums[4] = {0, 0, 0, 0};
    uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        for (uint32_t k = 0; k < 4; ++k) {
            const float y = in[i + k] * applied;
            out[i + k] = y;
            sums[k] += y * y;
        }
    }
    for (; i < frames; ++i) {
        const float y = in[i] * applied;
        out[i] = y;
        sums[0] += y * y;
    }
    const double mean = frames > 0 ? double((sums[0] + sums[1]) + (sums[2] + sums[3])) / frames : 0.0;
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
