#pragma once

#include "platform/audio/units/EffectUnit.h"

#include <vector>

namespace au {

// 'aufx'/'dely': a feedback delay line per channel, mixed with the dry signal.
class Delay : public EffectUnit {
public:
    static constexpr ComponentDescription kDescription{kTypeEffect, 0x64656c79 /* 'dely' */, kManufacturerApple, 0, 0};
    static constexpr ParameterId kParamWetDryMix = 0; // percent wet, 0 to 100
    static constexpr ParameterId kParamDelayTime = 1; // seconds, 0 to 2
    static constexpr ParameterId kParamFeedback = 2;  // percent, -99.9 to 99.9
    static constexpr float kMaximumDelaySeconds = 2.0f;

    Delay();

protected:
    OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;
    double tailSeconds() const override;

private:
    std::vector<std::vector<float>> lines_;
    size_t writeIndex_ = 0;
    double sampleRate_ = 44100;
};

} // namespace au
