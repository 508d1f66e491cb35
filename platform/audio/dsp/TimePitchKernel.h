#pragma once

#include "platform/audio/dsp/ProcessSpec.h"

#include <atomic>
#include <memory>
#include <vector>

namespace dsp {

// Pitch shifting that keeps the duration, on a real-time phase-vocoder stretcher. Frames in = frames out: the
// stretcher's output passes through a queue primed with a fixed margin, so that its uneven output never runs
// dry; the margin plus the stretcher's own delay is the latency.
//
// At 0 cents the unit plays the input delayed by the latency the stretcher has at 0 cents, and the stretcher does
// not run at all, so no shift costs next to nothing. Leaving 0 cents restarts the stretcher on the recent input
// (kept in the unshifted path's ring) and lets it catch up, taking kCatchUpRate frames of that history per frame
// of each block besides the block itself, so that no block costs more than (1 + kCatchUpRate) blocks of
// stretching; once it has caught up, the output crossfades into it. Returning to 0 cents crossfades back to the
// unshifted path and then stops the stretcher. Crossfades last kCrossfadeSeconds whatever the block size.
//
// The stretcher library reports through a logger given at construction that drops every message, at its quietest
// level, so nothing it says ever reaches standard error from the render thread. Non-finite input samples enter the
// stretcher and the unshifted path as silence: the stretcher would otherwise carry them in its windows.
class TimePitchKernel {
public:
    struct Settings {
        double pitchCents = 0;
        // 0..1: from 0.5 up the long analysis window (smoother, more latency); below it the short one (crisper).
        // Fixed per stretcher: a change takes effect at the next prepare().
        double smoothness = 1;
        // 0..1: from 0.5 up the pitch stays steady while it moves; below it the finest resampling.
        // The stretcher's engine fixes this at creation too: a change takes effect at the next prepare().
        double tightness = 1;
        bool operator==(const Settings&) const = default;
    };
    static constexpr double kMaximumCents = 2400;
    static constexpr double kCrossfadeSeconds = 0.02;
    // Frames of history the restarted stretcher takes per frame of the block, on top of the block itself.
    static constexpr int kCatchUpRate = 1;

    TimePitchKernel();
    ~TimePitchKernel();
    TimePitchKernel(const TimePitchKernel&) = delete;
    TimePitchKernel& operator=(const TimePitchKernel&) = delete;

    // Creates the stretcher (allocates). // not real-time
    void prepare(const ProcessSpec& setup);
    // Takes effect at the next block. // real-time
    void setSettings(const Settings& settings) noexcept;
    const Settings& settings() const { return settings_; }

    // At most the prepared channels and maxFrames frames. // real-time
    void process(float* const* channels, int numChannels, int frames) noexcept;
    // Clears the stretcher and the queues (not on the render thread).
    void reset();

    // Frames between an input sample and the output heard from it: the stretcher's at the current pitch while
    // its output is playing, the unshifted path's otherwise (any thread).
    int latencyFrames() const { return latency_.load(std::memory_order_relaxed); }
    // Frames the queue could not supply since prepare (zero in normal running).
    long underruns() const { return underruns_; }
    // True while the stretcher runs: it is catching up, or its output is heard or fading out.
    bool stretching() const { return path_ != Path::Unshifted; }

private:
    struct Stretcher;
    enum class Path {
        Unshifted,  // the stretcher is idle
        CatchingUp, // the stretcher restarted on the recent input; the output is still unshifted
        Stretching, // the stretcher keeps up with the input; the output is mixed by mix_
    };
    void start();
    void restartStretcher() noexcept;
    bool silentSince(unsigned from) const noexcept;
    void feedStretcher(unsigned upTo, long budget) noexcept;
    void drainStretcher() noexcept;
    int stretchedLatency() const noexcept;

    std::unique_ptr<Stretcher> stretcher_;
    Settings settings_;
    Settings applied_;
    double sampleRate_ = 44100;
    int channels_ = 0;
    int maxFrames_ = 0;
    int margin_ = 0;   // frames the output queue is primed with
    int dryDelay_ = 0; // latency at 0 cents
    int crossfadeFrames_ = 1;
    std::vector<float> queue_;   // channels x queueSize: the stretcher's output, indexed by output time
    std::vector<float> dry_;     // channels x drySize: the input, for the unshifted path and the restarts
    std::vector<float> scratch_; // channels x maxFrames: feed and retrieval buffer
    std::vector<float*> scratchPointers_;
    unsigned queueMask_ = 0, queueRead_ = 0, queueWrite_ = 0;
    unsigned dryMask_ = 0, dryWrite_ = 0;
    unsigned fed_ = 0; // the next input frame (in dryWrite_'s count) the stretcher takes
    Path path_ = Path::Unshifted;
    double mix_ = 0; // 0: unshifted path, 1: stretcher
    long underruns_ = 0;
    std::atomic<int> latency_{0};
};

} // namespace dsp
