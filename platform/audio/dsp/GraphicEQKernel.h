#pragma once

#include "platform/audio/dsp/BiquadCascade.h"
#include "platform/audio/dsp/GraphicEQDesign.h"
#include "platform/audio/dsp/ProcessSpec.h"

#include <array>

namespace dsp {

// The 31-band third-octave graphic equalizer: band gains in, a fitted cascade of peaking sections out.
class GraphicEQKernel {
public:
    static constexpr int kBands = GraphicEQDesign::kBands;
    static constexpr float kMinimumGainDb = -20.0f;
    static constexpr float kMaximumGainDb = 20.0f;

    void prepare(const ProcessSpec& setup);
    // Gains are clamped to the range above; bands outside 0..30 are ignored. // real-time
    void setBandGain(int band, float gainDb) noexcept;
    float bandGain(int band) const noexcept { return gains_[band]; }

    // In place. A gain change is fitted at the start of the block and glides in over it. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    void reset() noexcept;

private:
    ProcessSpec setup_;
    GraphicEQDesign design_;
    BiquadCascade cascade_;
    std::array<float, kBands> gains_{};
    std::array<BiquadCoefficients, kBands> sections_{};
    bool dirty_ = false;
    bool fresh_ = true; // nothing processed since prepare or reset: new gains apply at once
};

} // namespace dsp
