#pragma once

#include "platform/audio/units/EffectKernel.h"

#include <cstdint>

class GainLift;

// One channel of the boost. The limiter follows the level of the boosted output block by block: while the smoothed
// level stays above -10 dB its factor sinks towards 0.6, below it recovers towards 1, in steps proportional to how
// far the block's level lies from -10 dB. The factors of one block apply to the next.
class GainLiftKernel : public au::EffectKernel {
public:
    static constexpr double kSmoothingWeight = 14.0;
    static constexpr float kThresholdDb = -10.0f;
    static constexpr double kLimiterFloor = 0.6;
    static constexpr float kStrengthOffset = 0.56f;
    static constexpr double kFallPerDb = 0.0001;
    static constexpr double kRisePerDb = 0.00005;
    // Keeps the level of silence finite (about -128 dB).
    static constexpr double kSilenceFloor = 1.5849e-13;

    explicit GainLiftKernel(const GainLift& owner);

    void process(const float* in, float* out, uint32_t frames) noexcept override;
    // The factors and the smoothed level carry over a reset; they start afresh only with new kernels.
    void reset() override {}

    double smoothedLevel() const { return smoothedLevel_; }
    double limiterFactor() const { return limiterFactor_; }
    float strengthFactor() const { return strengthFactor_; }

private:
    const GainLift& owner_;
    double smoothedLevel_ = 0.0;
    double limiterFactor_ = 1.0;
    float strengthFactor_ = 1.0f;
};
