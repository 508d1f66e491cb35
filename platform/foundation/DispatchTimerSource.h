#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace fnd {

class DispatchQueue;

// A timer whose events run on a dispatch queue. Created suspended: set the handlers, schedule, then resume. Events
// that come while the previous one has not run yet, or while suspended, are merged into one. Time is
// Clock::current(). Dropping the last reference stops the timer.
class DispatchTimerSource : public std::enable_shared_from_this<DispatchTimerSource> {
    struct Key {};

public:
    static std::shared_ptr<DispatchTimerSource> make(std::shared_ptr<DispatchQueue> queue);
    DispatchTimerSource(Key, std::shared_ptr<DispatchQueue> queue);

    // First event `startDelay` seconds from now, then every `interval` seconds (interval <= 0: one event only).
    // `leeway` is how late an event may come. Rescheduling replaces the previous schedule.
    void schedule(double startDelay, double interval, double leeway = 0);
    void setEventHandler(std::function<void()> handler);
    // Runs once, on the queue, after cancel() (deferred while the source is suspended).
    void setCancelHandler(std::function<void()> handler);
    void resume();
    void suspend();
    // No events after this; cancelling twice is harmless.
    void cancel();
    bool isCancelled() const;

private:
    void arm(double due);
    void fire(uint64_t generation, double due, bool onAdvancingThread);
    void deliver();
    void submitCancelHandler(std::unique_lock<std::mutex>& lock);

    const std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex mutex_;
    std::shared_ptr<std::function<void()>> eventHandler_;
    std::function<void()> cancelHandler_;
    double interval_ = 0;
    double leeway_ = 0;
    uint64_t generation_ = 0;
    int suspendCount_ = 1;
    bool cancelled_ = false;
    bool cancelHandlerSubmitted_ = false;
    bool eventQueued_ = false;  // an event is on the queue, not run yet
    bool eventPending_ = false; // an event came while suspended
};

} // namespace fnd
