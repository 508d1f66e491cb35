/*
 * Keeps delayed blocks in one map ordered by due time and then by sequence number, so blocks with
 * equal times leave in the order they were added. Entries leave by two paths: the detached thread
 * takes those of the system clock, and releaseNext takes those of the clock its caller names. Both
 * remove the entry under the mutex and call it after unlocking, because a released block may add
 * another.
 */
#include "platform/foundation/DispatchScheduler.h"

#include "platform/foundation/Clock.h"

#include <chrono>
#include <limits>
#include <thread>

namespace fnd {

DispatchScheduler& DispatchScheduler::shared() {
    // Never destroyed: its thread and other threads may still use it while the process exits.
    static DispatchScheduler* const scheduler = std::make_unique<DispatchScheduler>().release();
    return *scheduler;
}

void DispatchScheduler::add(double due, Release release) {
    std::shared_ptr<Clock> clock = Clock::current();
    Entries abandoned; // destroyed after unlocking: a block's captures may schedule again
    {
        std::lock_guard lock(mutex_);
        // Blocks left behind by a manual clock that is gone can never come due.
        for (auto it = entries_.begin(); it != entries_.end();) {
            // The successor is fetched first because extracting a node takes it out of the map
            // being walked.
            auto next = std::next(it);
            if (it->second.clock.expired()) {
                abandoned.insert(entries_.extract(it));
            }
            it = next;
        }
        entries_.emplace(std::make_pair(due, nextSequence_++), Entry{clock, std::move(release)});
        if (!threadStarted_) {
            threadStarted_ = true;
            std::thread([this] { threadLoop(); }).detach();
        }
    }
    changed_.notify_all();
}

DispatchScheduler::Entries::const_iterator DispatchScheduler::earliest(const Clock* clock) const {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // An expired clock locks to null, so its leftover entries match no live clock.
        if (it->second.clock.lock().get() == clock) {
            return it;
        }
    }
    return entries_.end();
}

double DispatchScheduler::nextDue(const Clock* clock) const {
    std::lock_guard lock(mutex_);
    auto it = earliest(clock);
    return it == entries_.end() ? std::numeric_limits<double>::infinity() : it->first.first;
}

bool DispatchScheduler::releaseNext(const Clock* clock, double limit) {
    Release release;
    {
        std::lock_guard lock(mutex_);
        auto it = earliest(clock);
        if (it == entries_.end() || it->first.first > limit) {
            return false;
        }
        release = std::move(entries_.extract(it).mapped().release);
    }
    release(true);
    return true;
}

void DispatchScheduler::wake() {
    // Taking the mutex keeps this notification from falling between the thread's look at the
    // current clock and its wait, where it would be lost.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void DispatchScheduler::threadLoop() {
    const std::shared_ptr<Clock> system = Clock::system();
    std::unique_lock lock(mutex_);
    for (;;) {
        // Entries of a manual clock wait for its advance; this thread only keeps real time.
        auto it = Clock::currentIsSystem() ? earliest(system.get()) : entries_.end();
        if (it == entries_.end()) {
            changed_.wait(lock);
            continue;
        }
        const double due = it->first.first;
        if (due > system->now()) {
            // The due time is read as seconds since the steady clock's epoch. After the wait
            // everything is looked up again, since an earlier entry or a clock change may have
            // ended it.
            const auto wakeAt = std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(due)));
            changed_.wait_until(lock, wakeAt);
            continue;
        }
        Release release = std::move(entries_.extract(it).mapped().release);
        lock.unlock();
        release(false);
        // Drops the captures while unlocked; their destructors may call add, which takes the same
        // mutex.
        release = nullptr;
        lock.lock();
    }
}

} // namespace fnd
