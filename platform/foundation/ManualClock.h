#pragma once

#include "platform/foundation/Clock.h"

#include <atomic>
#include <limits>
#include <memory>

namespace fnd {

// A clock for tests: time moves only when advanced. Advancing fires, in time order and on the calling thread, the
// due timers of the main run loop and the due `after` blocks of the main queue; `after` blocks of other queues are
// handed to their queues at their due time. Work scheduled by those callbacks fires in the same advance when it
// falls within it.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}

    double now() const override { return now_.load(std::memory_order_acquire); }
    void advance(double seconds);
    // Moving backwards is ignored: monotonic time never goes back.
    void advanceTo(double time);

private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    std::atomic<double> now_;
};

// Installs a ManualClock as Clock::current() for the lifetime of the object and restores the previous clock.
class ScopedManualClock {
public:
    explicit ScopedManualClock(double start = 0.0);
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    ManualClock& clock() { return *clock_; }
    ManualClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

} // namespace fnd
