#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace fnd {

class Clock;

// Holds the blocks that are due later (queue `after` blocks, timer-source events) until their time on the clock
// they were scheduled on. On the system clock one thread releases them; a ManualClock releases its own while it
// advances, so they come in time order together with the main run loop's timers.
class DispatchScheduler {
public:
    // Called at the due time; `onAdvancingThread` is true when a ManualClock releases it from advance(), where the
    // main queue's blocks run at once on the calling thread.
    using Release = std::function<void(bool onAdvancingThread)>;

    static DispatchScheduler& shared();

    // Due on Clock::current(), which the entry keeps for the clock's own advance to find it.
    void add(double due, Release release);
    // The earliest due time of the entries scheduled on `clock`, or +infinity.
    double nextDue(const Clock* clock) const;
    // Releases the earliest entry of `clock` due at or before `limit`; false when there is none.
    bool releaseNext(const Clock* clock, double limit);
    // The current clock changed: look again.
    void wake();

private:
    struct Entry {
        std::weak_ptr<Clock> clock;
        Release release;
    };
    using Entries = std::map<std::pair<double, uint64_t>, Entry>;

    Entries::const_iterator earliest(const Clock* clock) const;
    void threadLoop();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Entries entries_;
    uint64_t nextSequence_ = 0;
    bool threadStarted_ = false;
};

} // namespace fnd
