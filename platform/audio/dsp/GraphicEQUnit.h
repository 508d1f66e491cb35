#pragma once

#include "platform/audio/dsp/GraphicEQKernel.h"
#include "platform/audio/dsp/ProcessingUnit.h"

#include <array>

namespace dsp {

// 'aufx'/'greq': the 31-band graphic equalizer. Parameters 0 to 30 are the band gains in dB, ISO third-octave
// centres from 20 Hz to 20 kHz. Parameter 31 is accepted and has no effect, so that a gain list carrying a 32nd
// entry is still applied as a whole.
class GraphicEQUnit : public ProcessingUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x67726571 /* 'greq' */,
                                                           au::kManufacturerApple, 0, 0};
    static constexpr au::ParameterId kIgnoredBand = 31;

    GraphicEQUnit();

protected:
    au::OSStatus prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t outChannels) override;
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override;
    void resetUnit() override;

private:
    GraphicEQKernel kernel_;
};

} // namespace dsp
