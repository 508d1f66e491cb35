#pragma once

#include <atomic>

// Runs the current run loop in slices of one second until a reply was received.
class FMAsynchronousRequestWait {
public:
    void waitUntilAsynchronousReply();
    void replyRecieved() { didRecieveReply_.store(true, std::memory_order_release); }
    bool didRecieveReply() const { return didRecieveReply_.load(std::memory_order_acquire); }
    void setDidRecieveReply(bool received) { didRecieveReply_.store(received, std::memory_order_release); }

private:
    std::atomic<bool> didRecieveReply_{false};
};
