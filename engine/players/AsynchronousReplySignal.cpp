/*
 * Pairs replies with waits through a counting semaphore that starts at zero, so a reply that comes
 * first is kept for a later wait.
 */
#include "engine/players/AsynchronousReplySignal.h"

#include "platform/foundation/DispatchSemaphore.h"

AsynchronousReplySignal::AsynchronousReplySignal() : semaphore_(std::make_shared<fnd::DispatchSemaphore>(0)) {}

AsynchronousReplySignal::~AsynchronousReplySignal() = default;

void AsynchronousReplySignal::waitUntilAsynchronousReply() {
    // The local copy keeps this semaphore alive while blocked, even if setSemaphore replaces it
    // meanwhile.
    if (auto semaphore = this->semaphore()) {
        semaphore->wait();
    }
}

void AsynchronousReplySignal::replyReceived() {
    if (auto semaphore = this->semaphore()) {
        semaphore->signal();
    }
}

std::shared_ptr<fnd::DispatchSemaphore> AsynchronousReplySignal::semaphore() const {
    return std::atomic_load(&semaphore_);
}

void AsynchronousReplySignal::setSemaphore(std::shared_ptr<fnd::DispatchSemaphore> semaphore) {
    std::atomic_store(&semaphore_, std::move(semaphore));
}
