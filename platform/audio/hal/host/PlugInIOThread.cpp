#include "platform/audio/hal/host/PlugInIOThread.h"

#include "platform/audio/hal/host/PlugInDeviceIO.h"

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

uint64_t PlugInIOThread::monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

PlugInIOThread::PlugInIOThread(PlugInDeviceIO& io) : io_(io) {
    thread_ = std::thread([this] { run(); });
}

PlugInIOThread::~PlugInIOThread() {
    stop();
}

void PlugInIOThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && !isCurrent()) {
        thread_.join();
    }
}

bool PlugInIOThread::hasFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void PlugInIOThread::run() {
    raisePriority();
    for (;;) {
        const uint64_t due = io_.nextCycleHostTime();
        {
            // steady_clock counts CLOCK_MONOTONIC on Linux, the host clock.
            const auto when = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due));
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, when, [this] { return stopRequested_; });
            if (stopRequested_) {
                finished_ = true;
                return;
            }
        }
        const uint64_t now = monotonicNow();
        const uint64_t period = io_.periodNanos();
        if (period > 0 && now > due + period) {
            io_.skipCycles((now - due) / period);
        }
        io_.runCycle();
        if (!io_.anyProcStarted()) {
            std::lock_guard lock(mutex_);
            finished_ = true;
            return;
        }
    }
}

} // namespace hal
