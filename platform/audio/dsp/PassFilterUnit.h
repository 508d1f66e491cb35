#pragma once

#include "platform/audio/dsp/PassFilterKernel.h"
#include "platform/audio/dsp/ProcessingUnit.h"

namespace dsp {

// 'aufx'/'lpas' and 'aufx'/'hpas': a resonant second-order low- or high-pass. Parameter 0 is the cut-off in Hz,
// parameter 1 the resonance in dB (the response at the cut-off; 0 dB by default).
class PassFilterUnit : public ProcessingUnit {
public:
    static constexpr au::ComponentDescription kLowPassDescription{au::kTypeEffect, 0x6c706173 /* 'lpas' */,
                                                                  au::kManufacturerApple, 0, 0};
    static constexpr au::ComponentDescription kHighPassDescription{au::kTypeEffect, 0x68706173 /* 'hpas' */,
                                                                   au::kManufacturerApple, 0, 0};
    static constexpr au::ParameterId kParamCutoff = 0;
    static constexpr au::ParameterId kParamResonance = 1;

    explicit PassFilterUnit(PassFilterKernel::Mode mode);

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;

private:
    PassFilterKernel kernel_;
    uint32_t cutoffIndex_ = 0;
    uint32_t resonanceIndex_ = 0;
};

} // namespace dsp
