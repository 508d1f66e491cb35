/*
 * Runs submitted work on detached workers that share one mutex and five queues. submit either
 * starts a thread or wakes an idle one, and workers take from the highest quality of service
 * first, oldest first within it. Work runs unlocked, so it may submit more.
 */
#include "platform/foundation/DispatchThreadPool.h"

#include <algorithm>
#include <thread>

namespace fnd {

DispatchThreadPool& DispatchThreadPool::shared() {
    // Never destroyed: its workers and the blocks they run may outlive static destruction.
    static const std::shared_ptr<DispatchThreadPool>* const pool = [] {
        // More threads than cores, so that a few blocks waiting on each other cannot stall all the others.
        const size_t cores = std::max(1u, std::thread::hardware_concurrency());
        // One core gives 4 threads, 6 give 12 and 32 give 16. The pool is held by a shared_ptr
        // because submit calls shared_from_this.
        return std::make_unique<std::shared_ptr<DispatchThreadPool>>(
                   std::make_shared<DispatchThreadPool>(std::clamp<size_t>(cores * 2, 4, 16)))
            .release();
    }();
    return **pool;
}

DispatchThreadPool::DispatchThreadPool(size_t maxThreads) : maxThreads_(maxThreads) {}

void DispatchThreadPool::submit(QoS qos, std::function<void()> work) {
    bool spawn = false;
    {
        std::lock_guard lock(mutex_);
        queues_[static_cast<size_t>(qos)].push_back(std::move(work));
        size_t pending = 0;
        for (const auto& queue : queues_) {
            pending += queue.size();
        }
        // A notified worker counts as idle until it wakes, but its work is still pending too.
        // Comparing the totals therefore starts a thread when two items meet one idle worker.
        if (pending > idle_ && threads_ < maxThreads_) {
            ++threads_;
            spawn = true;
        }
    }
    if (spawn) {
        std::thread([self = shared_from_this()] { self->workerLoop(); }).detach();
    } else {
        workAvailable_.notify_one();
    }
}

bool DispatchThreadPool::takeWork(std::function<void()>& work) {
    for (auto it = queues_.rbegin(); it != queues_.rend(); ++it) {
        if (!it->empty()) {
            work = std::move(it->front());
            it->pop_front();
            return true;
        }
    }
    return false;
}

void DispatchThreadPool::workerLoop() {
    std::function<void()> work;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!takeWork(work)) {
            ++idle_;
            // The predicate itself takes the work, so a wake-up that finds the queues empty goes
            // back to sleep.
            workAvailable_.wait(lock, [&] { return takeWork(work); });
            --idle_;
        }
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
    }
}

} // namespace fnd
