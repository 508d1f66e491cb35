#include "platform/foundation/DispatchSemaphore.h"

#include <chrono>

namespace fnd {

DispatchSemaphore::DispatchSemaphore(long value) : value_(value) {}

void DispatchSemaphore::signal() {
    // Notified under the lock: the woken waiter may destroy the semaphore as soon as it can take the lock.
    std::lock_guard lock(mutex_);
    ++value_;
    available_.notify_one();
}

bool DispatchSemaphore::wait(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    auto positive = [&] { return value_ > 0; };
    if (timeoutSeconds < 0) {
        available_.wait(lock, positive);
    } else if (!available_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), positive)) {
        return false;
    }
    --value_;
    return true;
}

} // namespace fnd
