#include "platform/audio/hal/io/IOThread.h"

#include "platform/audio/hal/io/IOCycle.h"

#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace hal {

namespace {

// Real-time scheduling where the process may have it; without it cycles run, only less punctually.
void raisePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace

uint64_t IOThread::monotonicNow() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

IOThread::IOThread(IOCycle& cycle, Callbacks callbacks) : cycle_(cycle), callbacks_(std::move(callbacks)) {
    thread_ = std::thread([this] { run(); });
}

IOThread::~IOThread() {
    stop();
}

void IOThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && !isCurrent()) {
        thread_.join();
    }
}

bool IOThread::hasFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void IOThread::run() {
    raisePriority();
    cycle_.pacerStarted(monotonicNow());
    for (;;) {
        const uint64_t due = cycle_.nextCycleHostTime();
        {
            // steady_clock counts CLOCK_MONOTONIC on Linux, the host clock of device time.
            const auto when = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due));
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, when, [this] { return stopRequested_; });
            if (stopRequested_) {
                finished_ = true;
                return;
            }
        }
        const uint64_t now = monotonicNow();
        const uint64_t period = cycle_.periodNanos();
        uint64_t skipped = 0;
        if (period > 0 && now > due + period) {
            skipped = (now - due) / period;
            cycle_.skipCycles(skipped);
        }
        cycle_.runCycle();
        if (skipped > 0 && callbacks_.late) {
            callbacks_.late(skipped);
        }
        if (!cycle_.wantsToRun()) {
            if (callbacks_.finished) {
                callbacks_.finished();
            }
            std::lock_guard lock(mutex_);
            finished_ = true;
            return;
        }
    }
}

} // namespace hal
