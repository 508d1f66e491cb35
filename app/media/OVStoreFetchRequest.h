#pragma once

#include <atomic>

// The token every store read and write hands back at once. Cancelling is one-way: the operation's work still
// runs, its completion never does.
class OVStoreFetchRequest {
public:
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void setIsCancelled(bool cancelled) {
        if (cancelled) {
            cancelled_.store(true, std::memory_order_release);
        }
    }

private:
    std::atomic<bool> cancelled_{false};
};
