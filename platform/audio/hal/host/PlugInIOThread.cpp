/*
 * Drives a device's cycles from a thread started by the constructor and joined by the destructor.
 * Each pass of the loop either waits for a nudge or sleeps until the due time that the device
 * gives, then has the device run that cycle and adds up what was skipped. Other threads reach the
 * loop only through atomics.
 */
#include "platform/audio/hal/host/PlugInIOThread.h"

#include "platform/audio/hal/host/PlugInDeviceIO.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace hal {

namespace {

constexpr uint64_t kNanosPerSecond = 1'000'000'000;

// Real-time scheduling where the process may have it; without it cycles run, only less punctually.
void raisePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace

uint64_t PlugInIOThread::monotonicNow() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * kNanosPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

// The thread uses io until the destructor has joined it, so io must outlive this object.
PlugInIOThread::PlugInIOThread(PlugInDeviceIO& io) : io_(io) {
    thread_ = std::thread([this] { run(); });
}

PlugInIOThread::~PlugInIOThread() {
    // Set before the nudge, so that a thread woken by it finds the flag.
    stopping_.store(true, std::memory_order_release);
    nudge();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PlugInIOThread::nudge() noexcept {
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_one();
}

// real-time
void PlugInIOThread::run() noexcept {
    raisePriority();
    while (!stopping_.load(std::memory_order_acquire)) {
        // Read before the conditions are checked: if a nudge moves the counter from 4 to 5 after
        // the check, wait(4) returns at once and the nudge is not lost.
        const uint32_t seen = generation_.load(std::memory_order_acquire);
        if (!io_.isRunning() || !io_.anyProcStarted() || io_.isHeld()) {
            generation_.wait(seen, std::memory_order_acquire);
            continue;
        }
        const uint64_t due = io_.nextCycleHostTime();
        const timespec deadline{static_cast<time_t>(due / kNanosPerSecond), static_cast<long>(due % kNanosPerSecond)};
        // Signals end the sleep early; the deadline stays where it was.
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR ||
            stopping_.load(std::memory_order_acquire)) {
            continue;
        }
        uint64_t skipped = 0;
        io_.runDueCycle(monotonicNow(), skipped);
        if (skipped > 0) {
            skipped_.fetch_add(skipped, std::memory_order_relaxed);
        }
    }
}

} // namespace hal
