#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace hal {

class PlugInDeviceIO;

// A client's own I/O thread, for a device whose cycles run in real time: as an application in a process of its own
// would, it runs the client's procedures for each cycle the device has published, a little after the cycle's due
// time, and leaves the result for the device's next cycle to mix. A client that blocks or overruns misses its own
// cycles only; the device and the other clients never wait for it. It sleeps on CLOCK_MONOTONIC between cycles and
// on a futex while the device is stopped.
class PlugInClientThread {
public:
    // `work` runs the client's part of a published cycle, on this thread.
    PlugInClientThread(const PlugInDeviceIO& io, std::function<void(uint64_t cycle)> work);
    // Ends the thread once the procedure it may be running returns.
    ~PlugInClientThread();
    PlugInClientThread(const PlugInClientThread&) = delete;
    PlugInClientThread& operator=(const PlugInClientThread&) = delete;

    // The device started, or its cycles are no longer held.
    void nudge() noexcept;

private:
    void run();

    const PlugInDeviceIO& io_;
    const std::function<void(uint64_t)> work_;
    std::atomic<uint32_t> generation_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace hal
