#pragma once

#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Lets system playthrough's output rest while the capture side brings no sound. After kQuietSeconds of rendering
// without a captured frame of sound (only digital silence delivered, or nothing while the capture device does not run,
// as a paced device whose applications all left) the owner stops the output's I/O, so that the program sleeps and the
// real sink is free to suspend: silence streamed to it kept both busy. A capture device that runs but delivers nothing
// has stalled: that is no silence but a fault, and the restart watch's to judge, so it does not count. The first
// buffer of sound the capture side stores wakes the output again, and the owner reads on from that buffer's first
// frame, so that the sound is heard whole from its start.
//
// The audio threads find, the main thread acts. Each finding is raised once and wakes the main run loop through an
// event descriptor: one write, the only system call either audio thread makes for it, and only at the change. A sound
// that comes while the output is being put to rest is never missed: the main thread marks the rest before it looks
// for sound a last time, the capture thread counts the sound before it looks for the mark.
class OutputRest {
public:
    static constexpr double kQuietSeconds = 5;
    // Rendered this long without a delivery from a running capture device, the capture side counts as stalled.
    static constexpr double kStallSeconds = 0.25;
    // At or below this a captured buffer is digital silence (-120 dBFS: a denormal tail is no sound).
    static constexpr float kSilentPeak = 1e-6f;

    OutputRest();
    ~OutputRest();
    OutputRest(const OutputRest&) = delete;
    OutputRest& operator=(const OutputRest&) = delete;

    // Main thread, while the output renders nothing yet: watches from now on, counting quiet in frames at
    // `captureRate`; `rest` and `wake(onset)` run on the main thread.
    void start(double captureRate, std::function<void()> rest, std::function<void(int64_t onset)> wake);
    // Main thread: watches no more (the output counts as running).
    void stop();
    bool isWatching() const { return watching_.load(); }
    bool isResting() const { return resting_.load(); }

    // Capture thread: a buffer captured at `sampleTime`, whose largest magnitude is `peak`, was stored. // real-time
    void noteCaptured(double sampleTime, float peak) noexcept;
    // Render thread: `frames` more captured frames' worth were rendered while the capture device did (or did not)
    // run. // real-time
    void noteRendered(uint32_t frames, bool captureRunning) noexcept;
    // Main thread: acts on what the audio threads raised. The descriptor's callback calls it.
    void handle();

private:
    void signal() noexcept;

    int fd_ = -1;
    std::unique_ptr<fnd::RunLoop::Source> source_;
    std::function<void()> rest_;
    std::function<void(int64_t)> wake_;
    std::atomic<bool> watching_{false};
    std::atomic<int64_t> quietLimit_{0};
    std::atomic<int64_t> stallLimit_{0};
    // Buffers stored so far, and those of sound; the output rests; the capture side found sound since, first at onset_.
    std::atomic<uint64_t> stores_{0};
    std::atomic<uint64_t> sounds_{0};
    std::atomic<bool> resting_{false};
    std::atomic<bool> woken_{false};
    std::atomic<int64_t> onset_{0};
    // Render thread: the counts it last saw, the frames rendered since the last sound and since the last delivery, and
    // whether (at which count) it asked for the rest. Reset by start() and the wake, while nothing renders.
    uint64_t soundsSeen_ = 0;
    uint64_t storesSeen_ = 0;
    int64_t quietFrames_ = 0;
    int64_t sinceStore_ = 0;
    std::atomic<bool> restAsked_{false};
    std::atomic<uint64_t> restSounds_{0};
};
