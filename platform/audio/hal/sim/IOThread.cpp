/*
 * Paces a device's cycles on a thread of its own, which starts in the constructor. Each turn of
 * the loop asks the device when its next cycle is due, sleeps until then, catches up if it woke
 * too late and runs one cycle. The mutex guards only the stop request, so cycles and callbacks run
 * without it.
 */
#include "platform/audio/hal/sim/IOThread.h"

#include "platform/audio/hal/sim/DeviceIO.h"

#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace hal {

namespace {

// Real-time scheduling when the process may have it; the simulation works without, only less punctually.
void raisePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace

uint64_t IOThread::monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

IOThread::IOThread(DeviceIO& io, Callbacks callbacks) : io_(io), callbacks_(std::move(callbacks)) {
    thread_ = std::thread([this] { run(); });
}

IOThread::~IOThread() {
    stop();
}

void IOThread::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the waiting thread cannot miss it between checking the flag
        // and falling asleep.
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // A thread that ended by itself is still joinable and has to be joined too; a second
        // stop() finds nothing to join.
        thread_.join();
    }
}

void IOThread::run() {
    raisePriority();
    io_.startClockLate(monotonicNow());
    for (;;) {
        const uint64_t due = io_.nextCycleHostTime();
        {
            // steady_clock counts CLOCK_MONOTONIC on Linux, the host clock of device time.
            const auto when = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due));
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, when, [this] { return stopRequested_; });
            if (stopRequested_) {
                return;
            }
        }
        const uint64_t now = monotonicNow();
        const uint64_t period = io_.periodNanos();
        bool late = false;
        if (now > due + period) {
            late = true;
            io_.countOverload();
            // With a period of 10 ms and a wake-up 25 ms after the due time, 2 cycles are skipped
            // and the next one runs 5 ms late.
            io_.skipCycles((now - due) / period);
        }
        io_.runCycle();
        if (late && callbacks_.overloaded) {
            callbacks_.overloaded();
        }
        if (!io_.wantsToRun()) {
            if (callbacks_.finished) {
                callbacks_.finished();
            }
            return;
        }
    }
}

} // namespace hal
