#include "platform/audio/hal/io/IOThread.h"

#include "platform/audio/hal/io/IOCycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using hal::IOThread;

// A device whose cycles fall due every `period` nanoseconds from `start`, counting what the pacer did.
class FakeCycle final : public hal::IOCycle {
public:
    FakeCycle(uint64_t start, uint64_t period, uint64_t maxCycles) : next_(start), period_(period), max_(maxCycles) {}

    uint64_t nextCycleHostTime() const noexcept override { return next_.load(); }
    uint64_t periodNanos() const noexcept override { return period_; }
    void runCycle() noexcept override {
        if (stopped_.load()) {
            calledAfterStop = true;
        }
        runOn = std::this_thread::get_id();
        next_ += period_;
        ++cycles;
        std::lock_guard lock(mutex_);
        ran_.notify_all();
    }
    void skipCycles(uint64_t count) noexcept override {
        next_ += count * period_;
        skipped += count;
    }
    bool wantsToRun() const noexcept override { return cycles.load() < max_; }
    void pacerStarted(uint64_t) noexcept override { started = true; }

    void waitForCycles(uint64_t n) {
        std::unique_lock lock(mutex_);
        ran_.wait(lock, [&] { return cycles.load() >= n; });
    }
    void markStopped() { stopped_ = true; }

    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> skipped{0};
    std::atomic<bool> started{false};
    std::atomic<bool> calledAfterStop{false};
    std::thread::id runOn;

private:
    std::atomic<uint64_t> next_;
    const uint64_t period_;
    const uint64_t max_;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable ran_;
};

TEST(IOThread, RunsCyclesOnItsOwnThreadUntilStoppedAndNeverAfter) {
    FakeCycle cycle(IOThread::monotonicNow(), 1'000'000, UINT64_MAX);
    IOThread thread(cycle);
    cycle.waitForCycles(3);
    thread.stop();
    cycle.markStopped();
    EXPECT_TRUE(thread.hasFinished());
    EXPECT_TRUE(cycle.started.load());
    EXPECT_NE(cycle.runOn, std::this_thread::get_id());
    const uint64_t cycles = cycle.cycles.load();
    EXPECT_GE(cycles, 3u);
    // However long the machine stalls here, a stopped thread runs nothing more.
    std::this_thread::yield();
    EXPECT_FALSE(cycle.calledAfterStop.load());
    EXPECT_EQ(cycle.cycles.load(), cycles);
}

// A thread that wakes long after its cycle was due skips the missed cycles (whole periods) and tells the back end.
TEST(IOThread, SkipsTheCyclesItWasLateForAndEndsWhenNothingRuns) {
    constexpr uint64_t kPeriod = 1'000'000;
    const uint64_t now = IOThread::monotonicNow();
    FakeCycle cycle(now - 50 * kPeriod, kPeriod, 1);
    std::atomic<uint64_t> reported{0};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    IOThread::Callbacks callbacks;
    callbacks.late = [&](uint64_t skipped) { reported += skipped; };
    callbacks.finished = [&] {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    };
    IOThread thread(cycle, callbacks);
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    }
    thread.stop();
    EXPECT_EQ(cycle.cycles.load(), 1u);
    EXPECT_GE(cycle.skipped.load(), 49u);
    EXPECT_EQ(reported.load(), cycle.skipped.load());
    EXPECT_TRUE(thread.hasFinished());
}

// A stop does not wait for the next cycle to fall due: the wait between cycles is woken at once (a cycle an hour off
// would hold the test to its time-out otherwise).
TEST(IOThread, AStopWakesTheWaitForAFarCycle) {
    constexpr uint64_t kHour = 3600ull * 1000000000ull;
    FakeCycle cycle(IOThread::monotonicNow(), kHour, 10);
    IOThread thread(cycle);
    cycle.waitForCycles(1);
    thread.stop();
    EXPECT_TRUE(thread.hasFinished());
    EXPECT_EQ(cycle.cycles.load(), 1u);
}

} // namespace
