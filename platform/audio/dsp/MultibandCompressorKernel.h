#pragma once

#include "platform/audio/dsp/BiquadCoefficients.h"
#include "platform/audio/dsp/ProcessSpec.h"

#include <array>
#include <vector>

namespace dsp {

// Four bands split by three Linkwitz-Riley (24 dB/octave) crossovers, each band compressed on its own linked level
// detector (the compression curve of DynamicsCurve) and given its own gain, then summed. Each band also passes
// the all-pass of the crossovers that do not split it, so with no compression and flat band gains the sum is an
// all-pass: the magnitude stays exactly flat whatever the crossover frequencies, even out of order.
//
// The filters run as a tree rather than four separate cascades: the middle crossover splits the signal once, each
// half takes the all-pass of the far crossover, and the outer crossovers split the halves. Two channels and both
// halves share one register of four doubles, so a stereo frame costs seven sections instead of forty. The four
// detectors and their curves likewise run side by side, one band per lane.
class MultibandCompressorKernel {
public:
    static constexpr int kBands = 4;

    struct Settings {
        double preGainDb = 0;
        double postGainDb = 0;
        std::array<double, 3> crossovers{120, 700, 3000};
        std::array<double, kBands> thresholdsDb{-22, -32, -33, -36};
        std::array<double, kBands> headroomsDb{5, 12, 5, 7.5};
        double attackSeconds = 0.08;
        double releaseSeconds = 0.12;
        std::array<double, kBands> bandGainsDb{0, 0, 0, 0};
        bool operator==(const Settings&) const = default;
    };

    void prepare(const ProcessSpec& setup);
    // Gains and curves glide over the next block. Crossovers are kept in order (the outer ones stop at the middle
    // one) and move at most 40 octaves per second, in short steps. // real-time
    void setSettings(const Settings& settings) noexcept;
    const Settings& settings() const { return target_; }

    // At most the prepared channels and maxFrames frames. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    void reset() noexcept;

    // Each band's gain change from compression after the last block (dB, 0 or negative).
    double compressionAmountDb(int band) const { return compressionDb_[band]; }

    // Frames worked through at a time: the band signals of a stretch stay in the nearest cache.
    static constexpr int kStretchFrames = 256;

private:
    // Sections of the tree: the middle split (two), the far all-pass, the outer low-passes (two) and high-passes
    // (two).
    static constexpr int kStages = 7;

    // Aligned to its size even where the compiler's baseline would not, for the wide build of the loops.
    typedef double Quad __attribute__((vector_size(32), aligned(32)));
    // One section for four lanes: lanes 0 and 1 (two channels) of the low half, lanes 2 and 3 of the high half.
    struct Stage {
        Quad b0, b1, b2, a1, a2;
    };
    struct Memory {
        Quad x1, x2, y1, y2;
    };
    // One frame of two channels split into bands: {band 1, band 3} and {band 2, band 4}, two channels each.
    struct Split {
        Quad low, high;
    };
    // Each band's loudest channel at one frame, one band per lane (the order 1, 3, 2, 4).
    struct Peak {
        Quad bands;
    };
    // What the detectors and curves need for a stretch: each value at its start and its end (the same unless the
    // settings glide), one band per lane in the order 1, 3, 2, 4.
    struct Curves {
        Quad attack, release;
        Quad gateLevel; // no compression at or below this detected level
        Quad threshold[2], headroom[2], makeUp[2];
    };

    // The tree over `frames` frames of one pair of channels, each scaled by the pre-gain first; the split signal
    // goes to `split` and its loudest channel per band raises `peak`. // real-time
    static void filterSteady(const Stage* stages, Memory* memory, const float* left, const float* right, double preGain,
                             double preStep, Split* split, Peak* peak, int frames) noexcept;
    // The same while the sections move linearly from `from` to `to` over the frames. // real-time
    static void filterGliding(const Stage* from, const Stage* to, Memory* memory, const float* left, const float* right,
                              double preGain, double preStep, Split* split, Peak* peak, int frames) noexcept;
    // The detectors and curves over the stretch's peaks; the gains land in `gain`, the last frame's gain changes
    // (dB) in `lastGainDb`. // real-time
    static void computeGains(const Curves& curves, bool gliding, Quad* level, const Peak* peak, Split* gain,
                             Quad* lastGainDb, int frames) noexcept;
    // The bands of one pair of channels, each at its gain, summed back into the channels. // real-time
    static void mixBands(const Split* split, const Split* gain, float* left, float* right, int frames) noexcept;

    struct Loops; // the per-frame work the four above share

    void glideCrossovers(int frames) noexcept;
    void designStages(std::array<Stage, kStages>& stages) const noexcept;
    void clearDecayedState() noexcept;

    ProcessSpec setup_;
    double sampleRate_ = 44100;
    int channels_ = 0;
    int pairs_ = 0;
    Settings current_;
    Settings target_;
    std::array<double, 3> crossovers_{}; // where the filters are now: ordered, gliding to the target
    std::array<Stage, kStages> stages_{};
    std::array<Stage, kStages> nextStages_{}; // reached over the stretch in which the crossovers glide
    std::vector<Memory> memory_;              // kStages per pair of channels
    std::vector<Split> split_;                // kStretchFrames per pair of channels
    std::vector<Peak> peak_;                  // kStretchFrames
    std::vector<Split> gain_;                 // kStretchFrames: the gains laid out as the split signal
    std::vector<float> silence_;              // the missing partner of an odd channel
    std::vector<float> discard_;              // and where its output goes
    Quad level_{};                            // the detectors, one band per lane
    double attack_ = 0;
    double release_ = 0;
    std::array<double, kBands> compressionDb_{};
    bool fresh_ = true;
};

} // namespace dsp
