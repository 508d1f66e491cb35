#pragma once

#include <memory>

namespace fnd {

// Monotonic seconds: the run loop's, the timers' and the dispatch queues' notion of time. Tests install a
// ManualClock as the current clock so that "after 2 seconds" happens without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;

    // The real monotonic clock.
    static std::shared_ptr<Clock> system();
    // The process clock: system() unless a test installed another one.
    static std::shared_ptr<Clock> current();
    // nullptr restores system(). Wakes every run loop and the delayed-block scheduler so they wait on the new clock.
    static void setCurrent(std::shared_ptr<Clock> clock);
    // True while current() is the real clock, so that waits can be bounded by real time.
    static bool currentIsSystem();
};

} // namespace fnd
