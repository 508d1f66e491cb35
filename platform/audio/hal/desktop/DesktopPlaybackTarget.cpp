/*
 * Keeps a target between a floor and a limit: underruns raise it, quiet time lowers it, and a flag
 * both paths share doubles the wait after a failed lowering or halves it after one that held.
 */
#include "platform/audio/hal/desktop/DesktopPlaybackTarget.h"

#include <algorithm>

namespace hal {

void DesktopPlaybackTarget::reset(uint32_t floor, uint32_t start, uint32_t step, uint32_t limit, uint64_t now,
                                  uint64_t quiet) noexcept {
    floor_ = floor;
    // A limit under the floor would give std::clamp reversed bounds, which is undefined.
    limit_ = std::max(limit, floor);
    step_ = step;
    frames_ = std::clamp(start, floor_, limit_);
    quietSince_ = now;
    firstQuiet_ = quiet;
    quiet_ = quiet;
    lowered_ = false;
}

uint32_t DesktopPlaybackTarget::underrun(uint64_t now, uint32_t missing) noexcept {
    quietSince_ = now;
    // Further under-runs before the next lowering don't double the spell again.
    if (lowered_) {
        quiet_ = std::min(2 * quiet_, kLongestQuietSpells * firstQuiet_);
        lowered_ = false;
    }
    const uint32_t raise = missing > 0 ? missing : step_;
    if (frames_ >= limit_ || raise == 0) {
        return 0;
    }
    // Comparing the room left keeps the sum from overflowing: 1168 plus 5000 under a limit of 2400
    // gives 2400.
    frames_ = limit_ - frames_ < raise ? limit_ : frames_ + raise;
    return frames_;
}

uint32_t DesktopPlaybackTarget::relax(uint64_t now) noexcept {
    // A clock reading before quietSince_ would wrap the unsigned subtraction and pass for a long
    // quiet.
    if (frames_ <= floor_ || step_ == 0 || now < quietSince_ || now - quietSince_ < quiet_) {
        return 0;
    }
    // A step at a time, each after a spell of its own: the stream proves every lower target before the next.
    if (lowered_) {
        quiet_ = std::max(quiet_ / 2, firstQuiet_);
    }
    lowered_ = true;
    quietSince_ = now;
    // The last step may be short: 700 over a floor of 480 drops by 220, not 480.
    frames_ = frames_ - std::min(step_, frames_ - floor_);
    return frames_;
}

} // namespace hal
