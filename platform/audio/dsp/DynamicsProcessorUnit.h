#pragma once

#include "platform/audio/dsp/DynamicsKernel.h"
#include "platform/audio/dsp/ProcessingUnit.h"

namespace dsp {

// 'aufx'/'dcmp': compressor and expander (DynamicsKernel). Parameters: 0 threshold dB, 1 head room dB, 2 expansion
// ratio, 3 expansion threshold dB, 4 attack s, 5 release s, 6 overall gain dB; read-only meters 1000 compression
// amount dB, 2000 input level dB, 3000 output level dB, updated after every render.
class DynamicsProcessorUnit : public ProcessingUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x64636d70 /* 'dcmp' */,
                                                           au::kManufacturerApple, 0, 0};
    static constexpr au::ParameterId kParamThreshold = 0;
    static constexpr au::ParameterId kParamHeadRoom = 1;
    static constexpr au::ParameterId kParamExpansionRatio = 2;
    static constexpr au::ParameterId kParamExpansionThreshold = 3;
    static constexpr au::ParameterId kParamAttackTime = 4;
    static constexpr au::ParameterId kParamReleaseTime = 5;
    static constexpr au::ParameterId kParamOverallGain = 6;
    static constexpr au::ParameterId kParamCompressionAmount = 1000;
    static constexpr au::ParameterId kParamInputAmplitude = 2000;
    static constexpr au::ParameterId kParamOutputAmplitude = 3000;

    DynamicsProcessorUnit();

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;

private:
    DynamicsKernel kernel_;
};

} // namespace dsp
