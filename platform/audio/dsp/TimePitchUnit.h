#pragma once

#include "platform/audio/dsp/ProcessingUnit.h"
#include "platform/audio/dsp/TimePitchKernel.h"

namespace dsp {

// 'aufx'/'tmpt': pitch shift with unchanged duration (TimePitchKernel). Parameters: 0 rate, 1 pitch in cents,
// 3 smoothness and 4 tightness (0 to 1, the stretcher's quality options; smoothness applies from the next
// initialization). The unit renders as many frames as it is given, so the rate is held at 1. Its latency is the
// kernel's.
class TimePitchUnit : public ProcessingUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x746d7074 /* 'tmpt' */,
                                                           au::kManufacturerApple, 0, 0};
    static constexpr au::ParameterId kParamRate = 0;
    static constexpr au::ParameterId kParamPitch = 1;
    static constexpr au::ParameterId kParamSmoothness = 3;
    static constexpr au::ParameterId kParamTightness = 4;

    TimePitchUnit();

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;
    double latencySeconds() const override;
    double tailSeconds() const override { return latencySeconds(); }

private:
    TimePitchKernel kernel_;
    double sampleRate_ = 44100;
    uint32_t pitchIndex_ = 0;
    uint32_t smoothnessIndex_ = 0;
    uint32_t tightnessIndex_ = 0;
};

} // namespace dsp
