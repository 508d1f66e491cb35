#pragma once

#include "platform/audio/dsp/ProcessSpec.h"

#include <atomic>
#include <memory>
#include <vector>

namespace dsp {

// Pitch shifting that keeps the duration, on a real-time phase-vocoder stretcher. Frames in = frames out: the
// stretcher's output passes through a queue primed with a fixed margin, so that its uneven output never runs
// dry; the margin plus the stretcher's own delay is the latency. At 0 cents the unit crossfades to the input
// delayed by the same latency, so no shift means an untouched signal.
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

    // Frames between an input sample and its shifted output at the current pitch (any thread).
    int latencyFrames() const { return latency_.load(std::memory_order_relaxed); }
    // Frames the queue could not supply since prepare (zero in normal running).
    long underruns() const { return underruns_; }

private:
    struct Stretcher;
    void prime();

    std::unique_ptr<Stretcher> stretcher_;
    Settings settings_;
    Settings applied_;
    double sampleRate_ = 44100;
    int channels_ = 0;
    int maxFrames_ = 0;
    int margin_ = 0;             // frames the output queue is primed with
    int dryDelay_ = 0;           // latency at 0 cents
    std::vector<float> queue_;   // channels x queueSize: the stretcher's output
    std::vector<float> dry_;     // channels x drySize: the input, for the unshifted path
    std::vector<float> scratch_; // channels x maxFrames: retrieval buffer
    std::vector<float*> scratchPointers_;
    unsigned queueMask_ = 0, queueRead_ = 0, queueWrite_ = 0;
    unsigned dryMask_ = 0, dryWrite_ = 0;
    double shiftedMix_ = 0; // 0: dry path, 1: shifted path
    long underruns_ = 0;
    std::atomic<int> latency_{0};
};

} // namespace dsp
