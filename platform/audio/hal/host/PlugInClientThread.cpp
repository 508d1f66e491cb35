#include "platform/audio/hal/host/PlugInClientThread.h"

#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInIOThread.h"

#include <algorithm>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace hal {

namespace {

constexpr uint64_t kNanosPerSecond = 1'000'000'000;
// How long after a cycle's due time the client looks for it: the device's own part (the input read) is short.
constexpr uint64_t kMinimumLead = 100'000;

void sleepUntil(uint64_t hostTime) {
    const timespec deadline{static_cast<time_t>(hostTime / kNanosPerSecond),
                            static_cast<long>(hostTime % kNanosPerSecond)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

} // namespace

PlugInClientThread::PlugInClientThread(const PlugInDeviceIO& io, std::function<void(uint64_t cycle)> work)
    : io_(io), work_(std::move(work)) {
    thread_ = std::thread([this] { run(); });
}

PlugInClientThread::~PlugInClientThread() {
    stopping_.store(true, std::memory_order_release);
    nudge();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PlugInClientThread::nudge() noexcept {
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_one();
}

void PlugInClientThread::run() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 9;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    uint64_t done = io_.publishedCycle();
    while (!stopping_.load(std::memory_order_acquire)) {
        const uint32_t seen = generation_.load(std::memory_order_acquire);
        if (!io_.isRunning() || !io_.anyProcStarted() || io_.isHeld()) {
            generation_.wait(seen, std::memory_order_acquire);
            continue;
        }
        // Only the latest cycle: one that came and went while this client was busy is lost to it alone.
        if (const uint64_t published = io_.publishedCycle(); published > done) {
            done = published;
            work_(published);
            continue;
        }
        const uint64_t lead = std::max(kMinimumLead, io_.periodNanos() / 8);
        const uint64_t now = PlugInIOThread::monotonicNow();
        sleepUntil(std::max(io_.nextCycleHostTime(), now) + lead);
    }
}

} // namespace hal
