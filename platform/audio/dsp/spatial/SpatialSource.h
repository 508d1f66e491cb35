#pragma once

#include "platform/audio/dsp/AlignedAllocator.h"
#include "platform/audio/dsp/BiquadCascade.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace dsp {

class HrtfSet;

// One input of the 3D mixer: places a mono signal around the listener and feeds its share to the room.
//
// The laws, applied to the settings below:
// - gain: gainDb, where kSilentGainDb (-120 dB) and below is silence.
// - distance: up to kReferenceDistance (1 m) nothing changes; beyond it the direct sound falls as 1/distance
//   (-6.02 dB per doubling) and the room send as 1/sqrt(distance) (-3.01 dB per doubling), so far sources sound
//   more reverberant.
// - reverb blend b %: an equal-power dry/wet crossfade, direct sound x cos(b/100 x 90 deg), room send x
//   sin(b/100 x 90 deg); 0 % sends nothing to the room, 100 % leaves only the room.
// - occlusion X dB lowers the direct sound and the room send, obstruction Y dB the direct sound only (both -100 to
//   0). An attenuation A lowers low frequencies by A/4 dB and high frequencies by A dB: a broadband A/4 dB and a
//   high shelf of 3A/4 dB whose midpoint is kShelfFrequency (1 kHz). The direct sound takes A = X + Y.
// - placement: with Algorithm::Hrtf, the head-related filters and interaural delays of the direction
//   (HrtfSet::interpolate); otherwise an equal-power pan, pan = sin(azimuth), left cos and right sin of
//   (pan + 1) x 45 deg, elevation ignored. The room send is always panned that way.
// Every change glides over one block: gains ramp, shelves glide, and a new placement crossfades from the old
// filters to the new ones, so that parameters may change every cycle without a click.
class SpatialSource {
public:
    static constexpr int kPartition = 128; // frames of the head-related filters' pieces
    enum class Algorithm { EqualPowerPanning, Hrtf };
    struct Settings {
        double azimuth = 0;   // degrees, 0 ahead, positive to the right
        double elevation = 0; // degrees, positive up
        double distance = 1;  // metres
        double gainDb = 0;
        double reverbBlend = 0; // percent
        double occlusionDb = 0;
        double obstructionDb = 0;
        Algorithm algorithm = Algorithm::EqualPowerPanning;
        bool operator==(const Settings&) const = default;
    };
    static constexpr double kReferenceDistance = 1.0;
    static constexpr double kSilentGainDb = -120.0;
    static constexpr double kShelfFrequency = 1000.0;

    // Spectra of one block summed across sources, so that a mixer runs one inverse transform per ear and partition
    // rather than one per source: sources whose head-related placement stands still add their spectra here instead
    // of rendering them. A moving source renders its two filter sets itself, since the fade between them is a ramp
    // in time.
    struct SpectralBus {
        float* sums = nullptr; // per partition of the block: left, then right, interleaved complex; zeroed
        bool used = false;     // a source added to it this block
    };
    // The floats a bus needs for blocks of up to maxFrames.
    static std::size_t spectralBusSize(int maxFrames);
    // Whether a block of `frames` frames may use a bus.
    static bool spectralBlock(int frames) { return frames > 0 && frames % kPartition == 0; }

    // The direct-sound gain of a distance.
    static double distanceGain(double distance);

    // Sizes everything for blocks of up to maxFrames. Without a set, Algorithm::Hrtf renders as the pan.
    void prepare(double sampleRate, int maxFrames, const HrtfSet* set);
    // Settings for the next process(). // real-time
    void setSettings(const Settings& settings) noexcept { settings_ = settings; }
    const Settings& settings() const { return settings_; }
    // Adds `frames` frames of the placed input to left and right and of its room send to sendLeft and sendRight.
    // A null input is silence. With a bus (frames at most maxFrames and spectralBlock(frames)), a still head-related
    // placement adds its spectra there instead. // real-time
    void process(const float* input, int frames, float* left, float* right, float* sendLeft, float* sendRight,
                 SpectralBus* bus = nullptr) noexcept;
    // Transforms a used bus back and adds it to left and right; any prepared source with a set can do it for all.
    // // real-time
    void renderBus(SpectralBus& bus, int frames, float* left, float* right) noexcept;
    // Forgets the signal; the next block starts at its settings without gliding. // real-time
    void reset() noexcept;

private:
    // Filters of one placement; the pan is a one-tap filter. `spectra` holds, for head-related placements, each
    // ear's delayed filter cut into kPartition-long pieces, transformed: left pieces, then right pieces.
    struct Placement {
        std::vector<float> left, right;
        AlignedFloats spectra; // interleaved complex, 2 x partitions spectra of kPartition + 1 bins
        int taps = 0;
        int delayLeft = 0, delayRight = 0;
        Algorithm algorithm = Algorithm::EqualPowerPanning;
        double azimuth = 0, elevation = 0;
    };
    struct Targets {
        double direct = 0; // linear gains
        double send = 0;
        double directShelfDb = 0;
        double sendShelfDb = 0;
        double sendLeft = 0, sendRight = 0; // pan of the room send
    };

    struct Fft; // the transforms of one source, made at prepare()

    Targets targetsOf(const Settings& s) const noexcept;
    // Transforms a head-related placement's filters into its spectra. // real-time
    void transform(Placement& placement) noexcept;
    // Overlap-save convolution of one block (a whole number of partitions) with p's filters into yl and yr, and
    // with q's (when not null: the placement being faded to) into zl and zr; with sums (q then null), p's spectra
    // are added there as a bus holds them instead. // real-time
    void convolveSpectra(const float* x, int frames, const Placement& p, float* yl, float* yr, const Placement* q,
                         float* zl, float* zr, float* sums) noexcept;
    void place(Placement& placement, const Settings& s) noexcept;
    bool samePlacement(const Placement& placement, const Settings& s) const noexcept;
    void setShelf(BiquadCascade& shelf, double& currentDb, double db) noexcept;
    void renderDirect(const float* input, int frames, const Targets& t, float* left, float* right,
                      SpectralBus* bus) noexcept;
    void renderSend(const float* input, int frames, const Targets& t, float* sendLeft, float* sendRight) noexcept;

    double sampleRate_ = 44100;
    int maxFrames_ = 0;
    const HrtfSet* set_ = nullptr;
    Settings settings_;
    Targets current_;
    Targets targets_; // of targetsSettings_, while targetsValid_
    Settings targetsSettings_;
    bool targetsValid_ = false;
    Placement placement_;
    Placement next_;
    BiquadCascade directShelf_;
    BiquadCascade sendShelf_;
    double directShelfDb_ = 0;
    double sendShelfDb_ = 0;
    // Gained, shelved input: `reach_` frames of history, then the block (and padding for whole vectors).
    AlignedFloats history_;
    int reach_ = 0;
    int past_ = 0;       // frames of history kept: the reach, or all the partitions need
    int partitions_ = 0; // pieces each head-related filter is cut into
    std::shared_ptr<Fft> fft_;
    AlignedFloats line_; // the input's spectra, a ring of partitions_ spectra
    int lineHead_ = 0;
    bool lineValid_ = false;     // the ring holds the partitions just before the next block
    std::vector<float> scratch_; // one block, then four rendered ears
    long quietFrames_ = 0;       // frames since the history last received sound
    bool sendActive_ = false;
    bool fresh_ = true;
};

} // namespace dsp
