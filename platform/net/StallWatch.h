#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace net {

// Tells a stalled transfer from a slow one: stalled once a full window has passed since the watch started and the
// bytes of the last window stay below the least rate. The window slides in slices of a fifteenth of its length, so
// a stall is noticed at most one slice after the window has truly gone quiet, however the bytes fell before it.
// Times are the caller's seconds (any monotonic clock). One thread; fixed memory.
class StallWatch {
public:
    static constexpr int kSlices = 15;

    // A window of 0 or less turns the watch off.
    StallWatch(double windowSeconds, double minimumBytesPerSecond);

    // Forgets every byte: the window starts again at `now` (connecting, paused).
    void restart(double now);
    void count(double now, size_t bytes);
    bool stalled(double now);
    // Seconds from `now` until stalled() may next change its answer: when the window first fills or the oldest
    // counted slice leaves it. 0 when stalled.
    double secondsUntilNextCheck(double now);

private:
    struct Slice {
        int64_t index = -1;
        double bytes = 0;
    };
    int64_t sliceAt(double now) const;
    // Drops the slices that left the window ending at `now`; answers the bytes still in it.
    double bytesInWindow(double now);

    double window_;
    double slice_;
    double threshold_;
    double start_ = 0;
    // One more than a window's worth, so that the slice being filled never overwrites one still counted.
    std::array<Slice, kSlices + 2> slices_{};
};

} // namespace net
