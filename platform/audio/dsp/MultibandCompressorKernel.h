#pragma once

#include "platform/audio/dsp/BiquadCascade.h"
#include "platform/audio/dsp/DynamicsCurve.h"
#include "platform/audio/dsp/EnvelopeFollower.h"
#include "platform/audio/dsp/ProcessSpec.h"

#include <array>
#include <vector>

namespace dsp {

// Four bands split by three Linkwitz-Riley (24 dB/octave) crossovers, each band compressed on its own linked level
// detector (the compression curve of DynamicsCurve) and given its own gain, then summed. Each band also passes
// the all-pass of the crossovers that do not split it, so with no compression and flat band gains the sum is an
// all-pass: the magnitude stays exactly flat whatever the crossover frequencies, even out of order.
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
    // one) and move at most 200 octaves per second, in short steps. // real-time
    void setSettings(const Settings& settings) noexcept;
    const Settings& settings() const { return target_; }

    // At most the prepared channels and maxFrames frames. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    void reset() noexcept;

    // Each band's gain change from compression after the last block (dB, 0 or negative).
    double compressionAmountDb(int band) const { return compressionDb_[band]; }

private:
    ProcessSpec setup_;
    void updateFilters() noexcept;
    void glideCrossovers(int frames) noexcept;

    double sampleRate_ = 44100;
    int channels_ = 0;
    int maxFrames_ = 0;
    Settings current_;
    Settings target_;
    std::array<double, 3> crossovers_{}; // where the filters are now: ordered, gliding to the target
    std::array<BiquadCascade, kBands> filters_;
    std::array<EnvelopeFollower, kBands> detectors_;
    std::array<double, kBands> compressionDb_{};
    std::vector<float> bandSignal_; // kBands x channels x maxFrames
    std::vector<float*> pointers_;  // kBands x channels
    std::vector<float> peak_;       // maxFrames: the band's loudest channel per frame
    std::vector<double> gain_;      // maxFrames: the band's gain per frame
    bool fresh_ = true;
};

} // namespace dsp
