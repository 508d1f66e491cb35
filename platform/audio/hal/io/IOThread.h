#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace hal {

class IOCycle;

// The thread that runs one device's cycles in real time: it sleeps until each cycle is due on the host clock
// (CLOCK_MONOTONIC), runs it, and when it woke more than a period late skips the cycles it missed, as hardware
// moves on. It ends by itself when nothing keeps the device running. Between cycles it waits on a futex with the
// cycle's due time as an absolute deadline, so that a stop wakes it at once and no lock is ever taken there.
class IOThread {
public:
    struct Callbacks {
        // After a late cycle, with the number of cycles skipped; outside the cycle, on this thread.
        std::function<void(uint64_t skipped)> late;
        // When the thread ends because the device has nothing left to run.
        std::function<void()> finished;
    };

    explicit IOThread(IOCycle& cycle, Callbacks callbacks = {});
    ~IOThread();
    IOThread(const IOThread&) = delete;
    IOThread& operator=(const IOThread&) = delete;

    // Asks the thread to end and waits for it; from the thread itself it only asks.
    void stop();
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // The thread ended, by itself or asked to.
    bool hasFinished() const;

    static uint64_t monotonicNow() noexcept;

private:
    void run();

    IOCycle& cycle_;
    Callbacks callbacks_;
    // The futex word: bumped to stop.
    std::atomic<uint32_t> signal_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace hal
