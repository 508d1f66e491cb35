/*
 * Keeps a timer's fire date, calls its block and moves a repeating timer on without losing its
 * phase. The run loop enters through fireScheduled(), other code through fire(), and both use
 * call(). mutex_ covers block_ and loop_ only; the block and the RunLoop functions are called
 * after it is released, so a block may call back into its own timer.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cmath>

namespace fnd {

namespace {

// A repeating timer never fires more often than this, so that a zero interval cannot starve its loop.
constexpr double kMinimumRepeatInterval = 0.0001;

} // namespace

std::shared_ptr<Timer> Timer::make(double interval, bool repeats, std::function<void(Timer&)> block, Value userInfo) {
    return std::make_shared<Timer>(Key{}, interval, repeats, std::move(block), std::move(userInfo));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> block,
                                        Value userInfo) {
    auto timer = make(interval, repeats, std::move(block), std::move(userInfo));
    RunLoop::current().addTimer(timer, kDefaultRunLoopMode);
    return timer;
}

// fireDate_ is computed from the clamped interval_, which is declared before it and so is set
// first. A repeating interval of 0 becomes 0.0001, a one-shot interval of -1 becomes 0.
Timer::Timer(Key, double interval, bool repeats, std::function<void(Timer&)> block, Value userInfo)
    : interval_(repeats ? std::max(interval, kMinimumRepeatInterval) : std::max(interval, 0.0)), repeats_(repeats),
      userInfo_(std::move(userInfo)), fireDate_(Clock::current()->now() + interval_),
      block_(std::make_shared<Block>(std::move(block))) {}

void Timer::call() {
    std::shared_ptr<Block> block;
    {
        std::lock_guard lock(mutex_);
        block = block_; // kept alive for this call even if the block invalidates its own timer
    }
    if (block && *block) {
        (*block)(*this);
    }
}

void Timer::fire() {
    if (!isValid()) {
        return;
    }
    call();
    if (!repeats_) {
        invalidate();
    }
}

void Timer::fireScheduled() {
    if (!isValid()) {
        return;
    }
    const auto self = shared_from_this(); // the block may drop the last outside reference
    // Remembered as the value that the exchange at the end expects to find.
    double scheduled = fireDate();
    call();
    if (!repeats_) {
        invalidate();
        return;
    }
    // A block that moved the fire date itself keeps its choice.
    const double now = Clock::current()->now();
    double next = scheduled + interval_;
    // Whole slots are skipped: with scheduled 1.0, interval 1.0 and now 3.5, floor(2.5) + 1 = 3
    // intervals give 4.0.
    if (next <= now) {
        next = scheduled + interval_ * (std::floor((now - scheduled) / interval_) + 1.0);
    }
    fireDate_.compare_exchange_strong(scheduled, next, std::memory_order_acq_rel);
}

void Timer::invalidate() {
    // Declared outside the locked scope so that the block's captures are destroyed after mutex_ is
    // free; their destructors may use this timer. A second call finds nothing to release.
    std::shared_ptr<Block> released;
    std::shared_ptr<RunLoop::State> loop;
    {
        std::lock_guard lock(mutex_);
        valid_.store(false, std::memory_order_release);
        released = std::move(block_);
        loop = loop_.lock();
        loop_.reset();
    }
    if (loop) {
        RunLoop::removeTimer(*loop, this);
    }
}

void Timer::setTolerance(double tolerance) {
    tolerance_.store(std::max(tolerance, 0.0), std::memory_order_relaxed);
}

void Timer::setFireDate(double date) {
    // The date is stored before the loop is woken, so the loop wakes to the new value.
    fireDate_.store(date, std::memory_order_release);
    std::shared_ptr<RunLoop::State> loop;
    {
        std::lock_guard lock(mutex_);
        loop = loop_.lock();
    }
    if (loop) {
        RunLoop::wake(*loop);
    }
}

void Timer::attach(const std::shared_ptr<RunLoop::State>& loop) {
    std::lock_guard lock(mutex_);
    loop_ = loop;
}

} // namespace fnd
