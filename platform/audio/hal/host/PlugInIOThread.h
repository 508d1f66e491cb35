#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace hal {

class PlugInDeviceIO;

// The I/O thread of one running plug-in device: sleeps until each cycle is due on the host clock (CLOCK_MONOTONIC),
// runs it, and skips the cycles it was too late for. It ends by itself when no procedure of the device is started.
class PlugInIOThread {
public:
    explicit PlugInIOThread(PlugInDeviceIO& io);
    ~PlugInIOThread();
    PlugInIOThread(const PlugInIOThread&) = delete;
    PlugInIOThread& operator=(const PlugInIOThread&) = delete;

    // Asks the thread to end and waits for it; from any thread but this one.
    void stop();
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // The thread ended by itself.
    bool hasFinished() const;

    static uint64_t monotonicNow();

private:
    void run();

    PlugInDeviceIO& io_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace hal
