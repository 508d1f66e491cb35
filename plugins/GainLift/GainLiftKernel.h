#pragma once

#include "platform/audio/units/EffectKernel.h"

#include <cstdint>

class GainLift;

// One channel of the boost. The limiter follows the level of the boosted output block by block: while the smoothed
// level stays above -10 dB its factor sinks towards 0.6, below it recovers towards 1, in steps proportional to how
// far the block's level lies from -10 dB. The factors of one block apply to the next.
//
// The gain never steps: each block ramps linearly from the gain the last one ended on to its own, over at most
// 10 ms. With the strength below 0.5 the limiter lets go, but its factor glides back to 1 (a quarter of a second
// from its floor) instead of jumping there, so lowering the system volume across 0.5 makes no click. A block whose
// level is not finite (a NaN or an infinity came in) leaves the level follower as it was, so one bad sample cannot
// hold the channel's gain anywhere for good.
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
    // The longest ramp from one block's gain to the next.
    static constexpr double kRampSeconds = 0.01;
    // How fast the limiter factor returns to 1 once the strength falls below 0.5.
    static constexpr double kLetGoPerSecond = 1.6;
    static constexpr float kMaximumGain = 10.0f;

    explicit GainLiftKernel(const GainLift& owner);

    void process(const float* in, float* out, uint32_t frames) noexcept override;
    // The factors and the smoothed level carry over a reset; they start afresh only with new kernels.
    void reset() override {}

    double smoothedLevel() const { return smoothedLevel_; }
    double limiterFactor() const { return limiterFactor_; }
    float strengthFactor() const { return strengthFactor_; }
    // The gain the last block ended on.
    float appliedGain() const { return appliedGain_; }

private:
    // Updates the level follower and the factors from the block's mean square. // real-time
    void follow(double meanSquare, uint32_t frames) noexcept;

    const GainLift& owner_;
    double smoothedLevel_ = 0.0;
    double limiterFactor_ = 1.0;
    float strengthFactor_ = 1.0f;
    float appliedGain_ = 1.0f;
    bool started_ = false;
    // The last usable parameter values, kept when a value arrives that is not a number.
    float gain_ = 1.0f;
    float strength_ = 1.0f;
};
