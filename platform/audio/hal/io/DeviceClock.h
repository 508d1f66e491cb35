#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/rt/SeqLock.h"
#include "platform/audio/units/TimeStamp.h"

#include <atomic>
#include <cstdint>

namespace hal {

// The clock of one running device: a line from sample time to host time (an anchor and the host nanoseconds per
// frame, with the rate scalar that made them), and the sample time at which the next I/O cycle starts.
//
// The line is published through a SeqLock, so render threads read the current time without a lock and never wait
// on an I/O thread that was preempted while it moved the line. Only the thread that runs the cycles (or any thread
// while the device's I/O is paused) writes; nextSample() belongs to that thread too. When the next cycle is due is
// published on its own, so a pacer on another thread may ask.
class DeviceClock {
public:
    struct Line {
        double sampleTime = 0;
        uint64_t hostTime = 0;
        double nanosPerFrame = 1e9 / 48000;
        double rateScalar = 1;
    };

    DeviceClock() = default;
    DeviceClock(const DeviceClock&) = delete;
    DeviceClock& operator=(const DeviceClock&) = delete;

    // ---- The cycles' thread, or any thread while paused.
    // Runs from `line`; the first cycle starts at `firstSample`.
    void start(const Line& line, double firstSample) noexcept;
    void stop() noexcept { running_.store(false, std::memory_order_release); }
    // Replaces the line (a new zero time stamp); the next cycle keeps its sample time.
    void setLine(const Line& line) noexcept;
    // A new rate: while running, the line turns at the next cycle's start, so that sample time stays continuous.
    void setRate(double nanosPerFrame, double rateScalar) noexcept;
    // Moves the line so that the next cycle falls at `hostNow`, when no cycle ran since start: the clock starts when
    // the thread that runs it is ready.
    void startLate(uint64_t hostNow) noexcept;
    // The next cycle starts `frames` later (a cycle ran, or cycles were skipped).
    void advance(double frames) noexcept;
    double nextSample() const noexcept { return nextSample_; }

    // ---- Any thread.
    bool isRunning() const noexcept { return running_.load(std::memory_order_acquire); }
    Line line() const noexcept { return line_.load(); }
    uint64_t nextCycleHostTime() const noexcept { return nextDue_.load(std::memory_order_acquire); }
    uint64_t periodNanos(uint32_t frames) const noexcept;
    // The device's time at `hostNow`; kAudioHardwareNotRunningError when stopped. // real-time
    OSStatus currentTime(uint64_t hostNow, au::TimeStamp& out) const noexcept;

    // Host time of a sample time on a line, rounded up to whole nanoseconds (a cycle is never due early).
    static uint64_t hostTimeAt(const Line& line, double sampleTime) noexcept;
    // Sample, host time and rate scalar of `sampleTime` on a line. // real-time
    static au::TimeStamp stamp(const Line& line, double sampleTime) noexcept;

private:
    void publishNextDue(const Line& line) noexcept;

    SeqLock<Line> line_;
    std::atomic<uint64_t> nextDue_{0};
    std::atomic<bool> running_{false};
    // The writer's copy of the published line.
    Line current_;
    double nextSample_ = 0;
    bool cycleRan_ = false;
};

} // namespace hal
