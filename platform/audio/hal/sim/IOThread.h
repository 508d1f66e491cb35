#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace hal {

class DeviceIO;

// The thread that runs a simulated device's cycles in real time: it sleeps until each cycle is due on the host
// clock (CLOCK_MONOTONIC), runs it, and counts a cycle that started more than one period late as an overload (the
// missed cycles are skipped, as hardware moves on). It ends by itself when nothing keeps the device running.
class IOThread {
public:
    struct Callbacks {
        // After a late cycle; outside the cycle, on this thread.
        std::function<void()> overloaded;
        // When the thread ends because the device has nothing left to run.
        std::function<void()> finished;
    };

    IOThread(DeviceIO& io, Callbacks callbacks);
    ~IOThread();
    IOThread(const IOThread&) = delete;
    IOThread& operator=(const IOThread&) = delete;

    // Asks the thread to end and waits for it; not from the thread itself.
    void stop();
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

    static uint64_t monotonicNow();

private:
    void run();

    DeviceIO& io_;
    Callbacks callbacks_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::thread thread_;
};

} // namespace hal
