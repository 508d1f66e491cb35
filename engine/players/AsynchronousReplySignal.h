#pragma once

#include <atomic>
#include <memory>

namespace fnd {
class DispatchSemaphore;
}

// Lets a thread block until another thread reports that an awaited reply has arrived. A reply reported before the
// wait is not lost: the wait then returns at once. Never wait on the thread that delivers the reply.
class AsynchronousReplySignal {
public:
    AsynchronousReplySignal();
    ~AsynchronousReplySignal();

    // Blocks without a time limit until a reply is (or was) received.
    void waitUntilAsynchronousReply();
    // Releases one wait, now or to come.
    void replyReceived();

    std::shared_ptr<fnd::DispatchSemaphore> semaphore() const;
    void setSemaphore(std::shared_ptr<fnd::DispatchSemaphore> semaphore);

private:
    std::shared_ptr<fnd::DispatchSemaphore> semaphore_;
};
