#pragma once

#include "platform/audio/dsp/FeedbackDelayNetwork.h"
#include "platform/audio/dsp/ProcessSpec.h"

#include <vector>

namespace dsp {

// A room reverb of two feedback-delay networks: a small section (4 lines, early and short) fed after the
// pre-delay, and a large section (8 modulated lines, the long tail) fed after the large delay. Their outputs are
// mixed by the small/large mix, and the result with the dry signal by an equal-power dry/wet crossfade that is
// exact at both ends (0 % returns the input untouched, 100 % the reverb alone).
//
// A change of the room's geometry (sizes, delay ranges, pre-delay, large delay) would make the delay lines jump or
// sweep, which clicks or bends the pitch; instead a second room starts empty with all the new settings and the two
// cross-fade over kCrossfadeSeconds along a raised cosine, which, unlike a straight line, has no corner to click at
// its ends. The new room takes its input through a raised-cosine fade-in over kOnsetSeconds: fed at full level at
// once, each of its empty lines would open on a step of the signal where it stood, a click of its own however small
// the change of geometry. The outgoing room keeps every setting it had: a new
// density, damping or small/large mix applied to a tail built under the old ones would lift it above anything either
// room plays. So the output never rises above the louder of the two rooms heard alone. A geometry change during a
// cross-fade waits for it to end, so a size toggled every cycle fades back and forth without a jump. Without a geometry
// change the other settings glide over one block in place. Non-finite input samples enter as silence, and a network
// that still runs away clears itself within the block.
class MatrixReverbKernel {
public:
    struct Settings {
        double dryWetPercent = 100;
        double smallLargePercent = 50;
        double smallSizeSeconds = 0.02;
        double largeSizeSeconds = 0.06;
        double preDelaySeconds = 0.01;
        double largeDelaySeconds = 0.035;
        double smallDensity = 0.28;
        double largeDensity = 0.82;
        double largeDelayRange = 0.3;
        double smallBrightness = 0.96;
        double largeBrightness = 0.49;
        double smallDelayRange = 0.5;
        double modulationRate = 1.0;
        double modulationDepth = 0.2;
        bool operator==(const Settings&) const = default;
    };
    // Ranges the kernel accepts; values outside are clamped.
    static constexpr double kMaxSmallSize = 0.05, kMinSmallSize = 0.0001;
    static constexpr double kMaxLargeSize = 0.15, kMinLargeSize = 0.005;
    static constexpr double kMaxPreDelay = 0.03, kMaxLargeDelay = 0.1, kMinDelay = 0.001;
    static constexpr double kMinBrightness = 0.1, kMaxModulationRate = 2.0, kMinModulationRate = 0.001;

    static constexpr double kCrossfadeSeconds = 0.05;
    static constexpr double kOnsetSeconds = 0.01;

    void prepare(const ProcessSpec& setup);
    // Everything glides to the new settings over the next block. // real-time
    void setSettings(const Settings& settings) noexcept;
    const Settings& settings() const { return target_; }

    // At most the prepared channels and maxFrames frames. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    void reset() noexcept;
    // How long the reverb rings after the input stops, for these settings (callable from any thread).
    static double tailSecondsFor(const Settings& settings);
    double tailSeconds() const { return tailSecondsFor(target_); }

private:
    // One room: its two networks, the delays that feed them and the mix between them.
    struct Room {
        FeedbackDelayNetwork small;
        FeedbackDelayNetwork large;
        Settings settings;     // what it plays; the geometry fields are those it was started with
        double smallLarge = 0; // the small/large mix reached at the end of the last block, in percent
    };

    static Settings clamped(const Settings& s);
    static bool sameGeometry(const Settings& a, const Settings& b);
    // s with the geometry fields of `geometry`.
    static Settings withGeometryOf(const Settings& s, const Settings& geometry);
    // Gives the room `settings` (a restart empties it first and takes them at once). // real-time
    void applyShapes(Room& room, const Settings& settings, bool restart) noexcept;
    void startCrossfade() noexcept;
    // Feeds one room's networks and adds their output to `out`; a room `onsetAt` frames into its start (-1: long
    // started) takes its input through the onset fade. // real-time
    void renderRoom(Room& room, int count, int frames, float* const* out, int onsetAt) noexcept;
    Room& incoming() noexcept { return rooms_[1 - active_]; }
    void processPiece(float* const* channels, int count, int frames) noexcept;

    double sampleRate_ = 44100;
    int channels_ = 0;
    int maxFrames_ = 0;
    Settings current_; // the dry/wet mix reached at the end of the last block
    Settings target_;
    Room rooms_[2];
    int active_ = 0;
    int fadeFrames_ = 1;
    int fadePosition_ = -1;        // frames into the cross-fade to the other room, or -1
    std::vector<float> fadeCurve_; // the incoming room's share of the wet signal, frame by frame into the fade
    std::vector<float> onset_;     // the incoming room's input gain, frame by frame from its start
    std::vector<float> ring_;      // input history per channel, for the two pre-delays
    unsigned ringMask_ = 0;
    unsigned write_ = 0;
    std::vector<float> scratch_; // 4 x channels x maxFrames: small input, large input, wet, the incoming room's wet
    std::vector<float*> smallIn_, largeIn_, wet_, incomingWet_;
    bool fresh_ = true;
};

} // namespace dsp
