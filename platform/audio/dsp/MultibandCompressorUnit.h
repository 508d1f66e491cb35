#pragma once

#include "platform/audio/dsp/MultibandCompressorKernel.h"
#include "platform/audio/dsp/ProcessingUnit.h"

namespace dsp {

// 'aufx'/'mcmp': four-band compressor (MultibandCompressorKernel). Parameters: 0 pre-gain dB, 1 post-gain dB,
// 2 to 4 crossovers Hz, 5 to 8 band thresholds dB, 9 to 12 band head rooms dB, 13 attack s, 14 release s,
// 15 to 18 band gains dB.
class MultibandCompressorUnit : public ProcessingUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x6d636d70 /* 'mcmp' */,
                                                           au::kManufacturerApple, 0, 0};
    static constexpr au::ParameterId kParamPreGain = 0;
    static constexpr au::ParameterId kParamPostGain = 1;
    static constexpr au::ParameterId kParamFirstCrossover = 2;
    static constexpr au::ParameterId kParamFirstThreshold = 5;
    static constexpr au::ParameterId kParamFirstHeadroom = 9;
    static constexpr au::ParameterId kParamAttackTime = 13;
    static constexpr au::ParameterId kParamReleaseTime = 14;
    static constexpr au::ParameterId kParamFirstBandGain = 15;
    static constexpr au::ParameterId kParameterCount = 19;

    MultibandCompressorUnit();

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;
    // Stored presets carry more values than the unit has parameters; the extra ones are ignored.
    bool ignoresUnknownParameterEvents() const override { return true; }

private:
    MultibandCompressorKernel kernel_;
};

} // namespace dsp
