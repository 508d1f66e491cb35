#pragma once

#include "platform/audio/dsp/NBandEQKernel.h"
#include "platform/audio/dsp/ProcessingUnit.h"

#include <atomic>

// The product's own equalizer unit ('aufx'/'lteq'/'ltov'): an N-band parametric equalizer whose band count is a
// parameter (177621, 1 to 31) rather than a property, so that an owner sets it like any other value. Band k has
// the N-band unit's numbering: 1000 + k bypass, 2000 + k filter type, 3000 + k frequency (Hz), 4000 + k gain (dB),
// 5000 + k bandwidth (octaves). Bands start bypassed, so the unit is flat until set.
class OVCustomEQUnit : public dsp::ProcessingUnit {
public:
    static constexpr au::ParameterId kParamBandCount = 177621;
    static constexpr uint32_t kMaximumBands = 31;
    static constexpr au::ParameterId kParamBypassBand = 1000;
    static constexpr au::ParameterId kParamFilterType = 2000;
    static constexpr au::ParameterId kParamFrequency = 3000;
    static constexpr au::ParameterId kParamGain = 4000;
    static constexpr au::ParameterId kParamBandwidth = 5000;
    static constexpr const char* kRegistrationName = "ltov: OVCustomEQ";
    static constexpr uint32_t kVersion = 1;

    OVCustomEQUnit();

    // Puts the unit into the component catalogue under the custom equalizer's description, once per process.
    static void registerOnce();

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;

private:
    dsp::NBandEQKernel kernel_;
    uint32_t bandCountIndex_ = 0;
    uint32_t firstBandIndex_ = 0; // declaration index of band 0's bypass; each band declares five in a row
};
