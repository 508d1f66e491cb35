#pragma once

#include "platform/foundation/Expected.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dsp {

// A measured set of head-related impulse responses (a SOFA file) prepared for rendering at one sample rate.
//
// Each measured response becomes a minimum-phase filter per ear plus a pure delay per ear. Minimum-phase filters
// of neighbouring directions blend sample by sample without comb filtering, and the delays carry the interaural
// time difference, so a moving source changes both smoothly. The filters keep the measured magnitude response
// (moved to the stream's rate in the frequency domain) less the set's diffuse-field colour, the mean power of all
// directions and ears (the measuring loudspeaker's and the ear canal's, common to every direction); below 200 Hz,
// where measurements carry no direction, each response holds its level and has no phase of its own. Each ear's
// delay makes its rendered response start where the measured one does, less the earliest arrival of the whole
// set. One factor scales every response so that the frontal pair, as rendered at the stream's rate, carries a
// total energy of one over both ears, the power of a centred equal-power pan.
//
// Directions: azimuth in degrees, 0 ahead, positive to the right; elevation in degrees, positive up. Measurements
// lie on rings of equal elevation; a direction between them blends the two nearest measurements of each of the
// two nearest rings (bilinear in azimuth and elevation). Beyond the lowest or highest ring that ring is used.
// Sets measured at several distances are read as one: the first measurement of a direction wins.
class HrtfSet {
public:
    static constexpr const char* kErrorDomain = "dsp.HrtfSet";
    enum ErrorCode { kMissingFile = 1, kUnreadable = 2, kUnsupported = 3, kBadSampleRate = 4 };
    // Overrides the file defaultPath() names, for tests and for listeners who bring their own measurements.
    static constexpr const char* kPathEnvironmentKey = "ORVO_HRTF_FILE";

    // $ORVO_HRTF_FILE when set, else the measured set that Debian's libmysofa1 installs.
    static std::string defaultPath();
    // The set at `path` prepared for `sampleRate`, shared with every other user of that file and rate. Preparing
    // takes a fraction of a second; recently prepared sets stay cached. Not for real-time threads.
    static fnd::Expected<std::shared_ptr<const HrtfSet>> shared(const std::string& path, double sampleRate);
    // Reads and prepares a set without the cache.
    static fnd::Expected<std::shared_ptr<const HrtfSet>> load(const std::string& path, double sampleRate);

    double sampleRate() const { return sampleRate_; }
    double measuredSampleRate() const { return measuredSampleRate_; }
    // Taps of every filter, a multiple of 8.
    int filterLength() const { return filterLength_; }
    // No ear's delay, in frames, exceeds this.
    int maximumDelay() const { return maximumDelay_; }
    std::size_t directionCount() const { return delays_.size() / 2; }
    // The factor every measured response was scaled by.
    double normalization() const { return normalization_; }

    // The filters (filterLength() taps each) and delays (frames) for a direction. // real-time
    void interpolate(double azimuth, double elevation, float* left, float* right, double& delayLeft,
                     double& delayRight) const noexcept;

private:
    struct Ring {
        double elevation = 0;
        std::vector<double> azimuths;     // ascending, in [-180, 180)
        std::vector<std::size_t> indices; // measurement of each azimuth
    };
    struct Weight {
        std::size_t index;
        double weight;
    };

    HrtfSet() = default;
    // The measurements around an azimuth on one ring, weighted; returns how many it wrote (1 or 2).
    int ringWeights(const Ring& ring, double azimuth, double scale, Weight* out) const noexcept;

    double sampleRate_ = 0;
    double measuredSampleRate_ = 0;
    int filterLength_ = 0;
    int maximumDelay_ = 0;
    double normalization_ = 1;
    std::vector<float> filters_; // per measurement: left taps, then right taps
    std::vector<double> delays_; // per measurement: left, right
    std::vector<Ring> rings_;    // ascending elevation
};

} // namespace dsp
