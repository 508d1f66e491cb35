#pragma once

#include "platform/audio/dsp/BiquadCascade.h"
#include "platform/audio/dsp/ProcessSpec.h"

namespace dsp {

// A second-order low- or high-pass whose resonance is the response at the cut-off in dB: 0 dB reaches the cut-off
// at unity, -3 dB is the Butterworth, positive values peak there.
class PassFilterKernel {
public:
    enum class Mode { LowPass, HighPass };

    explicit PassFilterKernel(Mode mode) : mode_(mode) {}

    static BiquadCoefficients design(Mode mode, double sampleRate, double cutoff, double resonanceDb);

    void prepare(const ProcessSpec& setup);
    // Both take effect at the next block, gliding over it. // real-time
    void setCutoff(double hertz) noexcept;
    void setResonance(double decibels) noexcept;
    double cutoff() const { return cutoff_; }
    double resonance() const { return resonanceDb_; }

    // At most the prepared channels and maxFrames frames. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    void reset() noexcept;

private:
    ProcessSpec setup_;
    void update() noexcept;

    Mode mode_;
    double sampleRate_ = 44100;
    double cutoff_ = 6900;
    double resonanceDb_ = 0;
    BiquadCascade cascade_;
    bool fresh_ = true;
};

} // namespace dsp
