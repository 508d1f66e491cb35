/*
 * Turns due times from the scheduler into handler calls on a queue. schedule arms one entry, fire
 * arms the next and passes the event on, and deliver calls the handler. The mutex guards the state
 * but is released before a handler runs, so handlers may call back into the source. Scheduled
 * entries and queued events hold only weak references, which lets the source die while they are
 * outstanding.
 */
#include "platform/foundation/DispatchTimerSource.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchScheduler.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace fnd {

std::shared_ptr<DispatchTimerSource> DispatchTimerSource::make(std::shared_ptr<DispatchQueue> queue) {
    return std::make_shared<DispatchTimerSource>(Key{}, std::move(queue));
}

DispatchTimerSource::DispatchTimerSource(Key, std::shared_ptr<DispatchQueue> queue) : queue_(std::move(queue)) {}

void DispatchTimerSource::schedule(double startDelay, double interval, double leeway) {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
        return;
    }
    // Entries already with the scheduler are not removed; they carry the old number and fire
    // ignores them.
    ++generation_;
    interval_ = interval;
    leeway_ = leeway;
    arm(Clock::current()->now() + std::max(startDelay, 0.0));
}

// Under the mutex.
void DispatchTimerSource::arm(double due) {
    DispatchScheduler::shared().add(due, [weak = weak_from_this(), generation = generation_, due](bool onAdvancing) {
        if (auto self = weak.lock()) {
            self->fire(generation, due, onAdvancing);
        }
    });
}

void DispatchTimerSource::fire(uint64_t generation, double due, bool onAdvancingThread) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || generation != generation_) {
            return;
        }
        // The next event is planned now, not when the handler runs, so a late handler does not shift the schedule.
        if (interval_ > 0) {
            double next = due + interval_;
            const double now = Clock::current()->now();
            if (next <= now) {
                // Skips the times already missed but keeps to the original grid. With due 1.0,
                // interval 0.5 and now 2.2, floor(2.4) + 1 is 3, so the next event is at 2.5.
                next = due + interval_ * (std::floor((now - due) / interval_) + 1.0);
            }
            arm(next);
        }
        if (suspendCount_ > 0) {
            eventPending_ = true;
            return;
        }
        if (eventQueued_) {
            return; // merged into the event still waiting on the queue
        }
        eventQueued_ = true;
    }
    // A clock being advanced expects main-queue events at their own time, so the handler runs here
    // instead of waiting for the main loop.
    if (onAdvancingThread && queue_->kind() == DispatchQueue::Kind::Main) {
        deliver();
    } else {
        queue_->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->deliver();
            }
        });
    }
}

void DispatchTimerSource::deliver() {
    std::shared_ptr<std::function<void()>> handler;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the handler runs, so an event that comes during a long handler is queued
        // anew and not merged into the one in progress.
        eventQueued_ = false;
        if (cancelled_) {
            return;
        }
        // The local reference keeps the function alive if the handler replaces itself or cancels
        // the source while running.
        handler = eventHandler_;
    }
    if (handler && *handler) {
        (*handler)();
    }
}

void DispatchTimerSource::setEventHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    eventHandler_ = std::make_shared<std::function<void()>>(std::move(handler));
}

void DispatchTimerSource::setCancelHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    cancelHandler_ = std::move(handler);
}

void DispatchTimerSource::resume() {
    std::unique_lock lock(mutex_);
    if (suspendCount_ == 0) {
        lock.unlock();
        Log::error("Dispatch", "DispatchTimerSource::resume without a matching suspend; ignored");
        return;
    }
    // The count starts at 1, so the first resume starts delivery; nested suspends need as many
    // resumes.
    if (--suspendCount_ > 0) {
        return;
    }
    // A cancel made during suspension left its handler for this moment.
    if (cancelled_) {
        submitCancelHandler(lock);
        return;
    }
    if (eventPending_ && !eventQueued_) {
        eventPending_ = false;
        eventQueued_ = true;
        lock.unlock();
        queue_->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->deliver();
            }
        });
    }
}

void DispatchTimerSource::suspend() {
    std::lock_guard lock(mutex_);
    ++suspendCount_;
}

void DispatchTimerSource::cancel() {
    std::unique_lock lock(mutex_);
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    // Makes the armed entry stale. An event already on the queue is stopped by the check in
    // deliver.
    ++generation_;
    if (suspendCount_ == 0) {
        submitCancelHandler(lock);
    }
}

bool DispatchTimerSource::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Called with the mutex held; releases it.
void DispatchTimerSource::submitCancelHandler(std::unique_lock<std::mutex>& lock) {
    if (cancelHandlerSubmitted_) {
        return;
    }
    cancelHandlerSubmitted_ = true;
    // Both functions are moved out under the lock but destroyed after it is released, as their
    // captures may run code that uses this source.
    std::function<void()> handler = std::move(cancelHandler_);
    // The handlers may hold the source's owner; dropping them after cancel breaks such cycles.
    std::shared_ptr<std::function<void()>> eventHandler = std::move(eventHandler_);
    lock.unlock();
    if (handler) {
        queue_->async(std::move(handler));
    }
}

} // namespace fnd
