#pragma once

#include <cstdint>

namespace hal {

// How far ahead an output stream asks the server to keep it: each under-run raises the target one step, up to a
// limit, and each quiet spell without one lowers it a step again, never below the configured default. Without the
// way down, one stall while a stream starts would leave that stream (and, through the remembered target, every later
// run) playing with the extra latency for good.
//
// The spell is ten seconds of clean playback: a stall that comes back every few seconds (another program's periodic
// burst, a power-state change) keeps the raised target instead of trading it for a gap each time it is lowered, while
// a single stall costs at most seventy seconds to come all the way down from the limit. A lowered target that
// under-runs before it has held a whole spell was one step too low for this machine's load: the spell doubles (up to
// sixteen spells) before the next try, so a steady load costs a gap now and then rather than one every spell,
// and each lowering that holds halves it again. Times are nanoseconds of any monotonic clock, so the rule runs
// alike on the stream's clock and on a test's. The bridge keeps each application's capture cushion by the same rule,
// on the clock of the frames it read (DesktopBridgeCapture). Real-time code may call it: it allocates nothing.
class DesktopPlaybackTarget {
public:
    static constexpr uint64_t kQuietNanos = 10'000'000'000;
    static constexpr uint64_t kLongestQuietSpells = 16;
    static constexpr uint64_t kLongestQuietNanos = kLongestQuietSpells * kQuietNanos;

    // `floor` is the configured default; `start` the target the stream opens with (a raise remembered from an earlier
    // run), kept between the floor and the limit; `quiet` the first spell (it doubles up to 16 times that).
    void reset(uint32_t floor, uint32_t start, uint32_t step, uint32_t limit, uint64_t now,
               uint64_t quiet = kQuietNanos) noexcept;

    uint32_t frames() const noexcept { return frames_; }
    uint32_t floor() const noexcept { return floor_; }
    // The quiet spell the next lowering waits for.
    uint64_t quietNanos() const noexcept { return quiet_; }

    // After an under-run at `now`: the raised target, or 0 when it stays (already at the limit). Either way the quiet
    // spell starts again. The raise is a step, or `missing` where the caller knows what the under-run lacked (that is
    // the lead the next one needs).
    uint32_t underrun(uint64_t now, uint32_t missing = 0) noexcept;
    // The target one step lower when a whole quiet spell passed since the last under-run or change, else 0.
    uint32_t relax(uint64_t now) noexcept;

private:
    uint32_t floor_ = 0;
    uint32_t frames_ = 0;
    uint32_t step_ = 0;
    uint32_t limit_ = 0;
    uint64_t quietSince_ = 0;
    uint64_t firstQuiet_ = kQuietNanos;
    uint64_t quiet_ = kQuietNanos;
    // The target was lowered and has not under-run since.
    bool lowered_ = false;
};

} // namespace hal
