/*
 * Moves a test clock forward by jumping to each due time in turn and running what is due there,
 * then settles on the requested time. Timers come from the main run loop and delayed blocks from
 * the shared scheduler, and both are asked again after every step because a callback may add or
 * cancel work.
 */
#include "platform/foundation/ManualClock.h"

#include "platform/foundation/DispatchScheduler.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace fnd {

void ManualClock::advance(double seconds) {
    advanceTo(now() + seconds);
}

void ManualClock::advanceTo(double time) {
    DispatchScheduler& scheduler = DispatchScheduler::shared();
    RunLoop& mainLoop = RunLoop::main();
    // Step from one due item to the next, so callbacks see the time they were due at and anything they schedule
    // inside the window takes its turn.
    for (;;) {
        // Run loop timers follow the current clock, so a clock that is not installed releases only
        // its own blocks.
        const bool drivesTimers = Clock::current().get() == this;
        std::string mode = mainLoop.currentMode();
        if (mode.empty()) {
            mode = kDefaultRunLoopMode;
        }
        const double timerDue = drivesTimers ? mainLoop.nextTimerFireDate(mode) : kNever;
        const double blockDue = scheduler.nextDue(this);
        const double due = std::min(timerDue, blockDue);
        if (due > time) {
            break;
        }
        // Overdue work runs without moving the clock back.
        if (due > now()) {
            now_.store(due, std::memory_order_release);
        }
        // On a tie the block goes before the timer.
        if (blockDue <= timerDue) {
            scheduler.releaseNext(this, due);
        } else {
            mainLoop.fireNextTimer(mode, due);
        }
    }
    if (time > now()) {
        now_.store(time, std::memory_order_release);
    }
    RunLoop::wakeUpAll();
}

ScopedManualClock::ScopedManualClock(double start)
    : clock_(std::make_shared<ManualClock>(start)), previous_(Clock::current()) {
    Clock::setCurrent(clock_);
}

ScopedManualClock::~ScopedManualClock() {
    Clock::setCurrent(previous_);
}

} // namespace fnd
