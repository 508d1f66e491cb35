#pragma once

#include "platform/audio/hal/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace hal {

class PlugInHost;

// The bridge's real-time thread: it runs the paced host's cycles as the sink's monitor completes them. The frames
// are counted on the client library's thread (arrive()), which wakes this one once per cycle they complete; here the
// only system call per cycle is that one wait, and the library (its lock, its checks of the pid) is never entered.
class DesktopBridgeCycles {
public:
    // Called on the thread around all it does but its wait (the host's cycles, the driver's part of them and each
    // application's read included) and, by the bridge, around each application's read in a cycle: a test's counter
    // of what a real-time thread must not do. // real-time
    using Hook = void (*)() noexcept;
    static void setHooks(Hook begin, Hook end) noexcept;
    static void hookBegin() noexcept;
    static void hookEnd() noexcept;

    // `cycleFrames`: the device's cycle; the thread wakes once for each.
    DesktopBridgeCycles(std::shared_ptr<PlugInHost> host, ObjectID device, uint32_t cycleFrames);
    ~DesktopBridgeCycles();
    DesktopBridgeCycles(const DesktopBridgeCycles&) = delete;
    DesktopBridgeCycles& operator=(const DesktopBridgeCycles&) = delete;

    void start();
    // Waits for the cycle in progress; no cycle runs after it returns.
    void stop();
    // `frames` more of the monitor's arrived. One writer (the client library's thread). // real-time
    void arrive(uint32_t frames) noexcept;

    uint32_t cycleFrames() const { return cycleFrames_; }
    // In a cycle, on this thread: the frames the monitor has delivered beyond the one running, told by the cycle's
    // sample time (each cycle of a burst has its own). // real-time
    uint32_t framesAhead(double cycleSampleTime) noexcept;
    // Cycles the thread handed to the host, and the waits it made.
    uint64_t cyclesPaced() const { return paced_.load(std::memory_order_relaxed); }
    uint64_t waits() const { return waits_.load(std::memory_order_relaxed); }

private:
    void run();
    void wake() noexcept;

    const std::shared_ptr<PlugInHost> host_;
    const ObjectID device_;
    const uint32_t cycleFrames_;
    std::atomic<uint64_t> arrived_{0};
    // The futex word: bumped for each cycle completed, and to stop.
    std::atomic<uint32_t> signal_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> paced_{0};
    std::atomic<uint64_t> waits_{0};
    // This thread's only: the burst of cycles being run.
    uint64_t batchEnd_ = 0;
    uint64_t batchCycles_ = 0;
    uint64_t cycleInBatch_ = 0;
    double cycleSample_ = 0;
    std::thread thread_;
};

} // namespace hal
