#pragma once

#include "platform/audio/dsp/DynamicsCurve.h"
#include "platform/audio/dsp/EnvelopeFollower.h"
#include "platform/audio/dsp/ProcessSpec.h"

namespace dsp {

// A compressor and downward expander on one level detector linked across all channels, so that the stereo image
// does not wander. The detector is a peak follower with attack and release; its level goes through the static
// curve (DynamicsCurve) and the resulting gain, plus the overall gain, applies to every channel.
class DynamicsKernel {
public:
    // The curve is evaluated every this many frames and the gain interpolated linearly in between.
    static constexpr int kControlFrames = 16;

    struct Settings {
        double thresholdDb = -20;
        double headroomDb = 5;
        double expansionRatio = 2;
        double expansionThresholdDb = -100;
        double attackSeconds = 0.001;
        double releaseSeconds = 0.05;
        double overallGainDb = 0;
        bool operator==(const Settings&) const = default;
    };

    void prepare(const ProcessSpec& setup);
    // Curve and gain glide to the new settings over the next block; times apply at once. // real-time
    void setSettings(const Settings& settings) noexcept;
    const Settings& settings() const { return target_; }

    // At most the prepared channels and maxFrames frames. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    void reset() noexcept;

    // Meters after the last block, in dB: the curve's gain change (0 or negative), the detected input level and
    // the level that left (input + gain change + overall gain).
    double compressionAmountDb() const { return compressionDb_; }
    double inputLevelDb() const { return inputDb_; }
    double outputLevelDb() const { return outputDb_; }

private:
    ProcessSpec setup_;
    int channels_ = 0;
    Settings current_;
    Settings target_;
    EnvelopeFollower detector_;
    double gain_ = 1; // linear gain applied at the last frame
    double compressionDb_ = 0;
    double inputDb_ = -120;
    double outputDb_ = -120;
    bool fresh_ = true;
};

} // namespace dsp
