/*
 * Holds the process-wide clock as an optional override behind a mutex; while there is none, the
 * steady clock answers. Replacing it also wakes the run loops and the scheduler, whose waits were
 * computed from the old clock.
 */
#include "platform/foundation/Clock.h"

#include "platform/foundation/DispatchScheduler.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <mutex>

namespace fnd {

namespace {

class SystemClock final : public Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

struct CurrentClock {
    std::mutex mutex;
    std::shared_ptr<Clock> clock;
};

CurrentClock& currentClock() {
    // Never destroyed, like everything below that worker threads may reach while the process exits.
    static CurrentClock* const c = std::make_unique<CurrentClock>().release();
    return *c;
}

} // namespace

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock>* const clock =
        std::make_unique<std::shared_ptr<Clock>>(std::make_shared<SystemClock>()).release();
    return *clock;
}

std::shared_ptr<Clock> Clock::current() {
    CurrentClock& c = currentClock();
    std::lock_guard lock(c.mutex);
    return c.clock ? c.clock : system();
}

bool Clock::currentIsSystem() {
    CurrentClock& c = currentClock();
    std::lock_guard lock(c.mutex);
    return !c.clock;
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    {
        CurrentClock& c = currentClock();
        std::lock_guard lock(c.mutex);
        // The system clock is stored as null, so currentIsSystem() is true again after
        // setCurrent(system()) as well as after setCurrent(nullptr).
        c.clock = clock == system() ? nullptr : std::move(clock);
    }
    // Done after the mutex is released, because a woken thread that calls current() needs it.
    RunLoop::wakeUpAll();
    DispatchScheduler::shared().wake();
}

} // namespace fnd
