#pragma once

#include "platform/audio/dsp/NBandEQKernel.h"
#include "platform/audio/dsp/ProcessingUnit.h"

namespace dsp {

// 'aufx'/'nbeq': the N-band parametric equalizer. Parameter 0 is the global gain in dB; band k has 1000 + k bypass,
// 2000 + k filter type (NBandEQKernel::FilterType), 3000 + k frequency in Hz, 4000 + k gain in dB and 5000 + k
// bandwidth in octaves. Property 2200 is the number of bands in use, property 2201 the most bands the unit may
// use (both uint32_t, global scope); bands start bypassed.
class NBandEQUnit : public ProcessingUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x6e626571 /* 'nbeq' */,
                                                           au::kManufacturerApple, 0, 0};
    static constexpr au::PropertyId kPropertyNumberOfBands = 2200;
    static constexpr au::PropertyId kPropertyMaxNumberOfBands = 2201;
    static constexpr au::ParameterId kParamGlobalGain = 0;
    static constexpr au::ParameterId kParamBypassBand = 1000;
    static constexpr au::ParameterId kParamFilterType = 2000;
    static constexpr au::ParameterId kParamFrequency = 3000;
    static constexpr au::ParameterId kParamGain = 4000;
    static constexpr au::ParameterId kParamBandwidth = 5000;
    // Bands with parameters; the maximum-bands property may lower the limit, not raise it.
    static constexpr uint32_t kBandLimit = 32;
    static constexpr uint32_t kDefaultMaxBands = 16;

    NBandEQUnit();

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;
    au::OSStatus ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element element, uint32_t& size,
                                 bool& writable) override;
    au::OSStatus ownGetProperty(au::PropertyId id, au::Scope scope, au::Element element, void* data,
                                uint32_t& size) override;
    au::OSStatus ownSetProperty(au::PropertyId id, au::Scope scope, au::Element element, const void* data,
                                uint32_t size) override;

private:
    NBandEQKernel kernel_;
    std::atomic<uint32_t> bandCount_{kDefaultMaxBands};
    uint32_t maxBands_ = kDefaultMaxBands;
    uint32_t globalGainIndex_ = 0;
    uint32_t firstBandIndex_ = 0; // declaration index of band 0's bypass; each band declares five in a row
};

} // namespace dsp
