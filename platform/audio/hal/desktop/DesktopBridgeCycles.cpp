#include "platform/audio/hal/desktop/DesktopBridgeCycles.h"

#include "platform/audio/hal/desktop/DesktopThreadPriority.h"
#include "platform/audio/hal/host/PlugInHost.h"

#include <algorithm>
#include <climits>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hal {

namespace {

std::atomic<DesktopBridgeCycles::Hook> gBegin{nullptr};
std::atomic<DesktopBridgeCycles::Hook> gEnd{nullptr};

} // namespace

void DesktopBridgeCycles::setHooks(Hook begin, Hook end) noexcept {
    gBegin.store(begin);
    gEnd.store(end);
}

// real-time
void DesktopBridgeCycles::hookBegin() noexcept {
    if (Hook h = gBegin.load(std::memory_order_relaxed)) {
        h();
    }
}

// real-time
void DesktopBridgeCycles::hookEnd() noexcept {
    if (Hook h = gEnd.load(std::memory_order_relaxed)) {
        h();
    }
}

DesktopBridgeCycles::DesktopBridgeCycles(std::shared_ptr<PlugInHost> host, ObjectID device, uint32_t cycleFrames)
    : host_(std::move(host)), device_(device), cycleFrames_(std::max<uint32_t>(cycleFrames, 1)) {}

DesktopBridgeCycles::~DesktopBridgeCycles() {
    stop();
}

void DesktopBridgeCycles::start() {
    if (thread_.joinable()) {
        return;
    }
    stopping_.store(false);
    thread_ = std::thread([this] { run(); });
}

void DesktopBridgeCycles::stop() {
    if (!thread_.joinable()) {
        return;
    }
    stopping_.store(true);
    wake();
    thread_.join();
}

// real-time
void DesktopBridgeCycles::arrive(uint32_t frames) noexcept {
    const uint64_t before = arrived_.fetch_add(frames, std::memory_order_release);
    if ((before + frames) / cycleFrames_ != before / cycleFrames_) {
        wake();
    }
}

// real-time
uint32_t DesktopBridgeCycles::framesAhead(double cycleSampleTime) noexcept {
    if (batchCycles_ == 0) {
        return 0;
    }
    if (cycleSampleTime != cycleSample_ || cycleInBatch_ == 0) {
        cycleSample_ = cycleSampleTime;
        cycleInBatch_ = std::min(cycleInBatch_ + 1, batchCycles_);
    }
    // The cycles still to run in this burst, and what has come since it began (more keeps coming meanwhile).
    const uint64_t later = arrived_.load(std::memory_order_acquire) - batchEnd_;
    return static_cast<uint32_t>(std::min<uint64_t>((batchCycles_ - cycleInBatch_) * cycleFrames_ + later, UINT32_MAX));
}

void DesktopBridgeCycles::wake() noexcept {
    signal_.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&signal_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void DesktopBridgeCycles::run() {
    pthread_setname_np(pthread_self(), "hal.bridge.io");
    DesktopThreadPriority::raiseCurrentThread();
    // Whole cycles only, counted from the same first frame as arrive(): the host's own count of frames stays on a
    // cycle's edge, so each cycle runs as soon as the fragment that completes it arrives.
    uint64_t consumed = 0;
    hookBegin();
    while (!stopping_.load(std::memory_order_acquire)) {
        const uint32_t seen = signal_.load(std::memory_order_acquire);
        const uint64_t arrived = arrived_.load(std::memory_order_acquire);
        const uint64_t cycles = (arrived - consumed) / cycleFrames_;
        if (cycles > 0) {
            // All that are due in one call, so that the host stamps them spaced along the monitor's clock even when
            // this thread was held up and catches up in a burst.
            consumed += cycles * cycleFrames_;
            batchEnd_ = consumed;
            batchCycles_ = cycles;
            cycleInBatch_ = 0;
            host_->pace(device_, static_cast<uint32_t>(cycles * cycleFrames_));
            batchCycles_ = 0;
            paced_.fetch_add(cycles, std::memory_order_relaxed);
        }
        waits_.fetch_add(1, std::memory_order_relaxed);
        // Returns at once when a cycle completed meanwhile (the word moved on).
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&signal_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
    hookEnd();
}

} // namespace hal
