#pragma once

#include <vector>

namespace dsp {

// One reverberant section: input diffusers, then N delay lines whose outputs are damped, mixed by a Householder
// reflection (orthogonal, so it moves energy between lines without adding any) and fed back with a per-line gain
// below one. All lines lose the same dB per second, so the decay is exponential. Line lengths may be modulated,
// read with linear interpolation. Stable for every shape: the loop gain is below one at every frequency. A one-pole
// high-pass in each line's loop keeps DC from circulating: at DC every line's phase lines up, so a mode the input
// and an output row share would otherwise ring up to 1 / (1 - gain) times the input.
//
// The loop's per-sample work is one pass of vector operations across the lines (4, 8 or 16 lanes, unused lanes held
// at zero); each line keeps its own ring, so reading it walks memory one float per sample rather than one vector.
// The input diffusers, the modulation oscillator and the output gain run per block outside that loop.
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

    static constexpr int kMaximumLines = 16;
    // Output channels beyond it reuse the rows of the first.
    static constexpr int kMaximumRows = 8;
    // Frames the per-sample loop runs at a time: its input and output pieces live on the stack.
    static constexpr int kChunk = 64;

    // Allocates lines long enough for sizes up to maxSizeSeconds; at most kMaximumLines lines. // not real-time
    void prepare(double sampleRate, int lines, double maxSizeSeconds);
    // The new shape glides in over the next block. // real-time
    void setShape(const Shape& shape) noexcept;
    const Shape& shape() const { return shape_; }
    // Empties the section and takes the shape at once, without a glide: for a section about to be faded in.
    // // real-time
    void restart(const Shape& shape) noexcept;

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
    // Per-line state as one array per quantity, loaded into vector registers for a block.
    struct LineState {
        float length[kMaximumLines] = {}; // current length in frames
        float target[kMaximumLines] = {};
        float gain[kMaximumLines] = {}; // per pass
        float targetGain[kMaximumLines] = {};
        float damped[kMaximumLines] = {}; // one-pole low-pass state
        float dc[kMaximumLines] = {};     // the loop's DC estimate, taken out before the feedback
        float modCos[kMaximumLines] = {}; // modulation phase offset of each line
        float modSin[kMaximumLines] = {};
    };
    struct Diffuser {
        std::vector<float> buffer; // power-of-two ring
        int length = 1;
    };

    void computeTargets() noexcept;
    // process() with the lines in vectors of Lanes (at least count_). // real-time
    template <int Lanes>
    void run(const float* const* in, int inChannels, float* const* out, int outChannels, int frames, double gainFrom,
             double gainTo) noexcept;
    // Diffuses `frames` (at most kChunk) frames of the input groups from `offset` into feeds, the diffusion gliding
    // from diffusionFrom by diffusionStep per frame. // real-time
    void diffuse(const float* const* in, int inChannels, int groups, int offset, int frames, double diffusionFrom,
                 double diffusionStep, float (*feeds)[kChunk]) noexcept;

    double sampleRate_ = 44100;
    Shape shape_;
    int count_ = 0;
    int lanes_ = 4; // lines rounded up to a vector: 4, 8 or 16
    LineState lines_;
    std::vector<float> buffers_; // lanes_ power-of-two rings, one after the other
    std::vector<Diffuser> diffusers_;
    unsigned mask_ = 0;
    unsigned diffuserMask_ = 0;
    unsigned write_ = 0;
    float dcCoefficient_ = 0;
    double damping_ = 0, targetDamping_ = 0;
    double diffusion_ = 0, targetDiffusion_ = 0;
    double outputScale_ = 0, targetOutputScale_ = 0;
    double phaseCos_ = 1, phaseSin_ = 0; // modulation oscillator
    // The sign each line takes its input group with and adds to each output row, for signGroups_ groups and
    // signRows_ rows.
    float feedSigns_[kMaximumLines][kMaximumLines] = {};
    float outSigns_[kMaximumRows][kMaximumLines] = {};
    int signGroups_ = -1, signRows_ = -1;
    double lfoRotation_ = -1;        // its turn per frame, for which the next two hold
    double lfoTurnCos_[kChunk] = {}; // cos and sin of n + 1 turns
    double lfoTurnSin_[kChunk] = {};
    double quietFrames_ = 0;
    bool silent_ = true;
    bool fresh_ = true;
};

} // namespace dsp
