#pragma once

#include "platform/audio/dsp/BiquadCascade.h"
#include "platform/audio/dsp/ProcessSpec.h"

#include <vector>

namespace dsp {

// A parametric equalizer of up to maxBands second-order bands, each with its own filter type, plus a global gain.
class NBandEQKernel {
public:
    enum class FilterType : int {
        Parametric = 0,
        ButterworthLowPass = 1,
        ButterworthHighPass = 2,
        ResonantLowPass = 3,
        ResonantHighPass = 4,
        BandPass = 5,
        BandStop = 6,
        LowShelf = 7,
        HighShelf = 8,
        ResonantLowShelf = 9,
        ResonantHighShelf = 10,
    };
    static constexpr int kFilterTypeCount = 11;

    struct Band {
        FilterType type = FilterType::Parametric;
        double frequency = 1000;
        double gainDb = 0;
        double bandwidthOctaves = 0.5;
        bool bypass = true;
        bool operator==(const Band&) const = default;
    };

    // The section of one band: bandwidth sets the resonance of the resonant types and the width of the
    // parametric, band-pass and band-stop types; gain applies to the parametric and shelf types.
    static BiquadCoefficients design(const Band& band, double sampleRate);

    void prepare(const ProcessSpec& setup, int maxBands);
    int maxBands() const { return static_cast<int>(bands_.size()); }

    // Bands at or above the count are inactive. // real-time
    void setBandCount(int count) noexcept;
    int bandCount() const { return bandCount_; }
    void setBand(int index, const Band& band) noexcept; // real-time
    const Band& band(int index) const { return bands_[index]; }
    void setGlobalGain(double gainDb) noexcept; // real-time

    // In place; band changes glide over the block, the global gain ramps. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    void reset() noexcept;

private:
    ProcessSpec setup_;
    void updateSection(int index) noexcept;

    double sampleRate_ = 44100;
    int bandCount_ = 0;
    std::vector<Band> bands_;
    BiquadCascade cascade_;
    double gain_ = 1.0;       // linear global gain now
    double targetGain_ = 1.0; // and after the next block
    bool fresh_ = true;
};

} // namespace dsp
