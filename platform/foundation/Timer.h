#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace fnd {

// A one-shot or repeating timer fired by the run loop it was added to. Fire dates are seconds on Clock::current().
// A repeating timer that fell behind fires once and moves to its next future slot. Invalidation, also from inside
// the timer's own block, stops it and releases the block once no call of it is running.
class Timer : public std::enable_shared_from_this<Timer> {
    struct Key {};

public:
    // Created and added to the current run loop in the default mode.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> block,
                                            Value userInfo = {});
    // Created, not yet scheduled (add with RunLoop::addTimer, e.g. in kRunLoopCommonModes).
    static std::shared_ptr<Timer> make(double interval, bool repeats, std::function<void(Timer&)> block,
                                       Value userInfo = {});

    Timer(Key, double interval, bool repeats, std::function<void(Timer&)> block, Value userInfo);

    // Calls the block now; a one-shot timer is invalidated afterwards. The schedule of a repeating one is untouched.
    void fire();
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }
    bool repeats() const { return repeats_; }

    double timeInterval() const { return interval_; }
    // How late the timer may fire; the loop may use it to group wake-ups.
    double tolerance() const { return tolerance_.load(std::memory_order_relaxed); }
    void setTolerance(double tolerance);
    double fireDate() const { return fireDate_.load(std::memory_order_acquire); }
    void setFireDate(double date);
    const Value& userInfo() const { return userInfo_; }

private:
    friend class RunLoop;
    using Block = std::function<void(Timer&)>;

    // Called by the run loop at the fire date: fires, then moves a repeating timer to its next slot after now.
    void fireScheduled();
    void call();
    void attach(const std::shared_ptr<RunLoop::State>& loop);

    const double interval_;
    const bool repeats_;
    const Value userInfo_;
    std::atomic<double> tolerance_{0.0};
    std::atomic<double> fireDate_;
    std::atomic<bool> valid_{true};
    mutable std::mutex mutex_; // guards block_ and loop_
    std::shared_ptr<Block> block_;
    std::weak_ptr<RunLoop::State> loop_;
};

} // namespace fnd
