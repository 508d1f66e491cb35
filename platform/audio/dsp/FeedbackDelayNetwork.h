#pragma once

#include <vector>

namespace dsp {

// One reverberant section: input diffusers, then N delay lines whose outputs are damped, mixed by a Householder
// reflection (orthogonal, so it moves energy between lines without adding any) and fed back with a per-line gain
// below one. All lines lose the same dB per second, so the decay is exponential. Line lengths may be modulated,
// read with linear interpolation. Stable for every shape: the loop gain is below one at every frequency.
class FeedbackDelayNetwork {
public:
    struct Shape {
        double sizeSeconds = 0.05;   // mean line length
        double delayRange = 0.5;     // 0..1: spread of line lengths around the mean
        double density = 0.5;        // 0..1: energy kept per pass and input diffusion
        double brightness = 1.0;     // 0.1..1: 1 = no damping of highs in the loop
        double modulationDepth = 0;  // 0..1
        double modulationRate = 1.0; // Hz
        bool operator==(const Shape&) const = default;
    };
    static constexpr double kMaximumModulationSeconds = 0.0015;

    // Allocates lines long enough for sizes up to maxSizeSeconds. // not real-time
    void prepare(double sampleRate, int lines, double maxSizeSeconds);
    // The new shape glides in over the next block. // real-time
    void setShape(const Shape& shape) noexcept;

    // Seconds for the tail to fall by 60 dB.
    double decaySeconds() const { return decaySecondsFor(shape_.sizeSeconds, shape_.density); }
    static double decaySecondsFor(double sizeSeconds, double density);
    // Feeds `frames` frames of `inChannels` inputs and adds the section's output, scaled by `gain` gliding from
    // gainFrom to gainTo, to the outputs. // real-time
    void process(const float* const* in, int inChannels, float* const* out, int outChannels, int frames,
                 double gainFrom, double gainTo) noexcept;
    // True when the section holds nothing audible.
    bool isSilent() const { return silent_; }
    void clear() noexcept;

private:
    struct Line {
        std::vector<float> buffer; // power-of-two ring
        double length = 1;         // current length in frames
        double target = 1;
        double gain = 0; // per pass
        double targetGain = 0;
        double damped = 0; // one-pole low-pass state
        double modCos = 1; // modulation phase offset of this line
        double modSin = 0;
    };
    struct Diffuser {
        std::vector<float> buffer; // power-of-two ring
        int length = 1;
    };

    void computeTargets() noexcept;

    double sampleRate_ = 44100;
    Shape shape_;
    std::vector<Line> lines_;
    std::vector<Diffuser> diffusers_;
    std::vector<float> mono_; // scratch: the diffused input sum per line group
    unsigned mask_ = 0;
    unsigned diffuserMask_ = 0;
    unsigned write_ = 0;
    double damping_ = 0, targetDamping_ = 0;
    double diffusion_ = 0, targetDiffusion_ = 0;
    double outputScale_ = 0, targetOutputScale_ = 0;
    double phaseCos_ = 1, phaseSin_ = 0; // modulation oscillator
    double quietFrames_ = 0;
    bool silent_ = true;
    bool fresh_ = true;
};

} // namespace dsp
