/*
 * Counts bytes into a ring of time slices and compares the sum of those still in the window with a
 * threshold. Slices are numbered from start_, so restart must set the origin before times mean
 * anything.
 */
#include "platform/net/StallWatch.h"

#include <algorithm>
#include <cmath>

namespace net {

StallWatch::StallWatch(double windowSeconds, double minimumBytesPerSecond)
    : window_(windowSeconds), slice_(windowSeconds > 0 ? windowSeconds / kSlices : 1.0),
      threshold_(minimumBytesPerSecond * windowSeconds) {}

void StallWatch::restart(double now) {
    start_ = now;
    slices_.fill(Slice{});
}

int64_t StallWatch::sliceAt(double now) const {
    return static_cast<int64_t>(std::floor((now - start_) / slice_));
}

void StallWatch::count(double now, size_t bytes) {
    if (window_ <= 0 || now < start_) {
        return;
    }
    const int64_t index = sliceAt(now);
    // The ring has 17 slots, so slice 17 reuses the slot of slice 0. A differing index marks old
    // contents, which are cleared before adding.
    Slice& slot = slices_[static_cast<size_t>(index % static_cast<int64_t>(slices_.size()))];
    if (slot.index != index) {
        slot = Slice{index, 0};
    }
    slot.bytes += static_cast<double>(bytes);
}

double StallWatch::bytesInWindow(double now) {
    double total = 0;
    for (Slice& slot : slices_) {
        if (slot.index < 0) {
            continue;
        }
        // A slice counts until its last instant is a whole window old.
        if (start_ + static_cast<double>(slot.index + 1) * slice_ + window_ <= now) {
            slot = Slice{};
            continue;
        }
        total += slot.bytes;
    }
    return total;
}

bool StallWatch::stalled(double now) {
    if (window_ <= 0 || now - start_ < window_) {
        return false;
    }
    return bytesInWindow(now) < threshold_;
}

double StallWatch::secondsUntilNextCheck(double now) {
    if (window_ <= 0) {
        return 1.0;
    }
    if (now - start_ < window_) {
        return start_ + window_ - now;
    }
    // This call also drops expired slices, so each one left below expires after now and the wait
    // comes out positive.
    if (bytesInWindow(now) < threshold_) {
        return 0;
    }
    double next = now + window_;
    // With 1-second slices and a 15-second window, slice 0 leaves at 16.
    for (const Slice& slot : slices_) {
        if (slot.index >= 0) {
            next = std::min(next, start_ + static_cast<double>(slot.index + 1) * slice_ + window_);
        }
    }
    return next - now;
}

} // namespace net
