#pragma once

#include <algorithm>

namespace hal {

// Delays between attempts to reach the desktop's server after it went away: 0.1 s, doubling up to 5 s, and back to
// the first after a connection succeeds. The first is short because a server that restarts (after a crash, or the
// user restarting it) is back within moments, and its socket appearing resets the delays again.
class DesktopBackoff {
public:
    static constexpr double kFirst = 0.1;
    static constexpr double kLast = 5.0;

    // The delay before the next attempt; each call doubles the one after.
    double next() {
        const double delay = delay_;
        delay_ = std::min(delay_ * 2.0, kLast);
        return delay;
    }
    void reset() { delay_ = kFirst; }

private:
    double delay_ = kFirst;
};

} // namespace hal
