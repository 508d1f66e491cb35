#pragma once

#include "platform/audio/dsp/BiquadCoefficients.h"

#include <vector>

namespace dsp {

// A chain of second-order sections run over non-interleaved float channels in place. Coefficients, state and the
// signal between sections are double precision, which keeps low, narrow sections exact at 44.1 kHz and above; two
// channels run side by side in one vector register. The sections are direct form I: their memory is the signal
// itself, not a coefficient-dependent mix of it, so a coefficient change reached linearly over the next block (a
// convex blend of two stable sections stays stable) glides without a transient. Identity sections cost nothing.
class BiquadCascade {
public:
    // Allocates state for the sections and channels; every section starts as the identity. Longer blocks than
    // maxFrames are processed in pieces, each piece gliding a share of a change.
    void prepare(int sections, int channels, int maxFrames = 4096);
    int sections() const { return static_cast<int>(target_.size()); }
    int channels() const { return channels_; }

    // The section's new target, reached over the next process() call. // real-time
    void setCoefficients(int section, const BiquadCoefficients& coefficients) noexcept;
    const BiquadCoefficients& coefficients(int section) const noexcept { return target_[section]; }
    // Jumps to the targets without a ramp (after prepare or reset, when there is nothing to glide from).
    void snapToTargets() noexcept;

    // Filters min(numChannels, channels()) channels of `frames` samples in place. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    // Clears the filter memory; coefficients stay. // real-time
    void reset() noexcept;

private:
    typedef double Lanes __attribute__((vector_size(16)));
    struct State {
        Lanes x1, x2; // last two inputs
        Lanes y1, y2; // last two outputs
    };

    template <bool Ramp> void runSection(int section, State& state, int frames) noexcept;
    struct PairRun;
    static constexpr int kMostPairs = 32;
    // Runs `count` (at most kMostPairs) pairs of steady sections, pairs[i] = {first, second}, one after the other
    // over the signal. // real-time
    void runPairs(const int (*pairs)[2], int count, State* row, int frames) noexcept;
    // Two steady sections with coefficients b0, b1, b2, a1, a2 each, over `frames` frames of signal. // real-time
    static void runPair(const double (&coefficients)[2][5], State& a, State& b, Lanes* signal, int frames) noexcept;
    // Two runPair passes in one loop, on other sections and other frames. // real-time
    static void runTwoPairs(const double (&c)[2][5], State& a, State& b, Lanes* signal, const double (&d)[2][5],
                            State& e, State& f, Lanes* other, int frames) noexcept;
    void processPiece(float* const* channels, int count, int frames) noexcept;
    void clearDecayedState() noexcept;
    bool allIdentity() const noexcept;

    int channels_ = 0;
    std::vector<BiquadCoefficients> current_;
    std::vector<BiquadCoefficients> target_;
    std::vector<State> state_;  // one row of sections per pair of channels
    std::vector<Lanes> signal_; // scratch: one pair of channels in double precision
    int maxFrames_ = 0;
    bool ramping_ = false;
    bool identity_ = true; // every current section is the identity
};

} // namespace dsp
