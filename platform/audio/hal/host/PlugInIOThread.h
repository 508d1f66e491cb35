#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace hal {

class PlugInDeviceIO;

// The thread that runs one device's cycles in real time, for as long as the device exists: it sleeps to each
// cycle's due time on CLOCK_MONOTONIC (an absolute deadline, so that late wake-ups do not add up), runs the cycle,
// and when it woke more than a period late skips the cycles it missed, as hardware moves on. While the device
// stops or its cycles are held it waits on a futex until nudged. A cycle takes no lock and makes no system call;
// the one wait between cycles is the clock's.
class PlugInIOThread {
public:
    explicit PlugInIOThread(PlugInDeviceIO& io);
    // Ends the thread, after the cycle it may be running and at most one period of sleep.
    ~PlugInIOThread();
    PlugInIOThread(const PlugInIOThread&) = delete;
    PlugInIOThread& operator=(const PlugInIOThread&) = delete;

    // Something it waits for may have changed: the device started, or its cycles are no longer held.
    void nudge() noexcept;
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Cycles it skipped because it woke too late.
    uint64_t skipped() const noexcept { return skipped_.load(std::memory_order_relaxed); }

    static uint64_t monotonicNow() noexcept;

private:
    void run() noexcept;

    PlugInDeviceIO& io_;
    std::atomic<uint32_t> generation_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> skipped_{0};
    std::thread thread_;
};

} // namespace hal
