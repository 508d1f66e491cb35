/*
 * Counts unfinished work in a State shared by all copies of a group. The leave that brings the
 * count to zero wakes the waiters and submits the stored notifications to their queues. Each enter
 * needs one matching leave, which async supplies by itself.
 */
#include "platform/foundation/DispatchGroup.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace fnd {

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable empty;
    long count = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void DispatchGroup::leave() {
    decltype(State::notifications) due;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count == 0) {
            Log::write(LogLevel::Fault, "Dispatch", "DispatchGroup::leave without a matching enter; aborting");
            std::abort();
        }
        if (--state_->count > 0) {
            return;
        }
        // Taking the list under the lock sends each notification once, even if the group is used
        // again; submitting after the lock keeps the mutex free for blocks that touch the group.
        due.swap(state_->notifications);
        state_->empty.notify_all();
    }
    for (auto& [queue, block] : due) {
        queue->async(std::move(block));
    }
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    // Entering before the submission keeps a wait or notify from finding the group empty while the
    // block is still queued.
    enter();
    queue->async([group = *this, block = std::move(block)]() mutable {
        block();
        group.leave();
    });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool DispatchGroup::wait(double timeoutSeconds) {
    std::unique_lock lock(state_->mutex);
    auto isEmpty = [&] { return state_->count == 0; };
    if (timeoutSeconds < 0) {
        state_->empty.wait(lock, isEmpty);
        return true;
    }
    // The count is tested before any waiting, so a timeout of 0 just polls it.
    return state_->empty.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), isEmpty);
}

} // namespace fnd
