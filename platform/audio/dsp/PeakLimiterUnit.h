/*
 * Adapts the peak limiter kernel to the audio unit interface: preparation, rendering and reset all
 * go to the one kernel that the unit owns.
 */
#pragma once

#include "platform/audio/dsp/PeakLimiterKernel.h"
#include "platform/audio/dsp/ProcessingUnit.h"

namespace dsp {

// 'aufx'/'lmtr': look-ahead peak limiter to 0 dBFS (PeakLimiterKernel). Parameters: 0 attack s, 1 decay s,
// 2 pre-gain dB. Its latency is the look-ahead.
class PeakLimiterUnit : public ProcessingUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x6c6d7472 /* 'lmtr' */,
                                                           au::kManufacturerApple, 0, 0};
    static constexpr au::ParameterId kParamAttackTime = 0;
    static constexpr au::ParameterId kParamDecayTime = 1;
    static constexpr au::ParameterId kParamPreGain = 2;

    PeakLimiterUnit();

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;
    // The same at every sample rate, whereas the kernel delays by whole frames: at 11025 Hz,
    // 330.75 frames become 331.
    double latencySeconds() const override { return PeakLimiterKernel::kLookaheadSeconds; }
    // When the input ends, the delay still holds its last 30 ms. The release adds nothing, since
    // it only scales samples that are there.
    double tailSeconds() const override { return PeakLimiterKernel::kLookaheadSeconds; }

private:
    PeakLimiterKernel kernel_;
};

} // namespace dsp
