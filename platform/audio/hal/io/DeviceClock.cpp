/*
 * Turns sample times into host times and back along one line, and keeps the due time of the next
 * cycle in step with it. Each change of the line or of the next sample ends by publishing that due
 * time again. Due times are computed from the anchor, not summed period by period, so rounding
 * does not build up.
 */
#include "platform/audio/hal/io/DeviceClock.h"

#include <cmath>

namespace hal {

uint64_t DeviceClock::hostTimeAt(const Line& line, double sampleTime) noexcept {
    // At 44.1 kHz, 512 frames last 11,609,977.32 ns and give 11,609,978. Results before host time
    // 0 are clamped to 0, and the signs are split because a negative double must not be converted
    // to an unsigned integer.
    const double offset = std::ceil((sampleTime - line.sampleTime) * line.nanosPerFrame);
    if (offset < 0 && static_cast<double>(line.hostTime) < -offset) {
        return 0;
    }
    return offset < 0 ? line.hostTime - static_cast<uint64_t>(-offset) : line.hostTime + static_cast<uint64_t>(offset);
}

au::TimeStamp DeviceClock::stamp(const Line& line, double sampleTime) noexcept {
    au::TimeStamp t;
    t.sampleTime = sampleTime;
    t.hostTime = hostTimeAt(line, sampleTime);
    t.rateScalar = line.rateScalar;
    t.flags = au::kTimeStampSampleTimeValid | au::kTimeStampHostTimeValid | au::kTimeStampRateScalarValid;
    return t;
}

void DeviceClock::publishNextDue(const Line& line) noexcept {
    nextDue_.store(hostTimeAt(line, nextSample_), std::memory_order_release);
}

void DeviceClock::start(const Line& line, double firstSample) noexcept {
    current_ = line;
    nextSample_ = firstSample;
    cycleRan_ = false;
    line_.store(current_);
    publishNextDue(current_);
    // Set last, with release: a thread that sees the clock running also sees this line and due
    // time.
    running_.store(true, std::memory_order_release);
}

void DeviceClock::setLine(const Line& line) noexcept {
    current_ = line;
    line_.store(current_);
    publishNextDue(current_);
}

void DeviceClock::setRate(double nanosPerFrame, double rateScalar) noexcept {
    if (nanosPerFrame == current_.nanosPerFrame && rateScalar == current_.rateScalar) {
        return;
    }
    Line line = current_;
    // Re-anchoring at the next cycle leaves its due time unchanged; only later ones move. A
    // stopped clock keeps its anchor and changes slope alone.
    if (isRunning()) {
        line.hostTime = hostTimeAt(current_, nextSample_);
        line.sampleTime = nextSample_;
    }
    line.nanosPerFrame = nanosPerFrame;
    line.rateScalar = rateScalar;
    setLine(line);
}

void DeviceClock::startLate(uint64_t hostNow) noexcept {
    if (!cycleRan_ && hostNow > nextCycleHostTime()) {
        Line line = current_;
        line.sampleTime = nextSample_;
        line.hostTime = hostNow;
        setLine(line);
    }
}

void DeviceClock::advance(double frames) noexcept {
    nextSample_ += frames;
    cycleRan_ = true;
    publishNextDue(current_);
}

uint64_t DeviceClock::periodNanos(uint32_t frames) const noexcept {
    return static_cast<uint64_t>(std::llround(frames * current_.nanosPerFrame));
}

// real-time
OSStatus DeviceClock::currentTime(uint64_t hostNow, au::TimeStamp& out) const noexcept {
    if (!isRunning()) {
        return kAudioHardwareNotRunningError;
    }
    const Line line = line_.load();
    const double elapsed = hostNow >= line.hostTime ? static_cast<double>(hostNow - line.hostTime)
                                                    : -static_cast<double>(line.hostTime - hostNow);
    out = stamp(line, line.sampleTime + elapsed / line.nanosPerFrame);
    // Restores the caller's exact time, since the division and rounding up in stamp() may land a
    // nanosecond off.
    out.hostTime = hostNow;
    return kAudioHardwareNoError;
}

} // namespace hal
