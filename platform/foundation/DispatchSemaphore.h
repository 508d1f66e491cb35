#pragma once

#include <condition_variable>
#include <mutex>

namespace fnd {

// A counting semaphore. Waits are in real time: they block a thread, which a manual clock cannot move.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value);
    DispatchSemaphore(const DispatchSemaphore&) = delete;
    DispatchSemaphore& operator=(const DispatchSemaphore&) = delete;

    void signal();
    // Takes one unit, waiting up to `timeoutSeconds` (negative: no limit). Returns false when the time ran out.
    bool wait(double timeoutSeconds = -1);

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long value_;
};

} // namespace fnd
