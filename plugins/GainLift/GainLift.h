#pragma once

#include "platform/audio/units/KernelEffectUnit.h"

#include <memory>

// The volume boost: every channel times a gain of at least 1, which a slow limiter that follows the output level
// may hold back, so that loud material is lifted less than quiet material.
class GainLift : public au::KernelEffectUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x6c746f31 /* 'lto1' */,
                                                           0x6c746f76 /* 'ltov' */, 0, 0};
    static constexpr uint32_t kVersion = 0x10000;
    static constexpr au::ParameterId kParamGain = 0;
    static constexpr au::ParameterId kParamStrength = 1;
    static constexpr au::ParameterId kParamLimiterOn = 2;

    explicit GainLift(const au::ComponentDescription& description = kDescription);

    // The values the kernels read once per render. // real-time
    float gain() const noexcept { return parameterAt(kParamGain); }
    float strength() const noexcept { return parameterAt(kParamStrength); }
    bool limiterOn() const noexcept { return static_cast<int>(parameterAt(kParamLimiterOn)) == 1; }
    // The rate the kernels run at, known from prepare on. // real-time
    double sampleRate() const noexcept { return sampleRate_; }

protected:
    std::unique_ptr<au::EffectKernel> newKernel(uint32_t channel) override;
    au::OSStatus prepareUnit(double sampleRate, uint32_t maxFrames, uint32_t channels) override;

private:
    double sampleRate_ = 48000;
};
