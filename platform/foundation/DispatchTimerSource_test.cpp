/*
 * Drives timer sources with a manual clock, so event times are exact and no test sleeps for them.
 * Main-queue events run inside advance, whereas events merged during suspension and cancel
 * handlers go through the queue and need a loop pass. For a serial queue, an empty sync waits
 * until the events queued before it have run.
 */
#include "platform/foundation/DispatchTimerSource.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace fnd {
namespace {

constexpr double kPatience = 10.0;

TEST(DispatchTimerSourceTest, RepeatingSourceOnTheMainQueueFiresOnTheClock) {
    ScopedManualClock clock;
    auto source = DispatchTimerSource::make(DispatchQueue::main());
    std::vector<double> times;
    source->setEventHandler([&] { times.push_back(clock->now()); });
    source->schedule(1.0, 0.5, 0.01);
    // The events at 1.0, 1.5 and 2.0 all fall in the suspension and leave one pending mark,
    // delivered after resume with the clock at 2.0.
    clock->advance(2.0);
    EXPECT_TRUE(times.empty()); // created suspended
    source->resume();
    RunLoop::main().runOnce(); // the events merged while suspended arrive as one
    EXPECT_EQ(times, std::vector<double>{2.0});
    clock->advance(1.0);
    EXPECT_EQ(times, (std::vector<double>{2.0, 2.5, 3.0}));
    // Set at 3.0, so it is due at 3.25. The old schedule's event at 3.5 is within the next advance
    // and must not appear.
    source->schedule(0.25, 0); // one-shot, replacing the schedule
    clock->advance(1.0);
    EXPECT_EQ(times, (std::vector<double>{2.0, 2.5, 3.0, 3.25}));
    source->cancel();
}

TEST(DispatchTimerSourceTest, CancelHandlerRunsOnceOnTheQueueAndNoEventFollows) {
    ScopedManualClock clock;
    auto queue = DispatchQueue::serial("timer.source.cancel");
    auto source = DispatchTimerSource::make(queue);
    std::atomic<int> events{0};
    std::atomic<int> cancels{0};
    std::atomic<bool> cancelOnQueue{false};
    DispatchSemaphore cancelled(0);
    source->setEventHandler([&] { ++events; });
    source->setCancelHandler([&] {
        cancelOnQueue = queue->isCurrent();
        ++cancels;
        cancelled.signal();
    });
    source->schedule(1.0, 1.0);
    source->resume();
    clock->advance(1.0);
    queue->sync([] {});
    EXPECT_EQ(events, 1);

    source->cancel();
    source->cancel();
    EXPECT_TRUE(source->isCancelled());
    ASSERT_TRUE(cancelled.wait(kPatience));
    // Five more events would fall due here if the schedule had outlived the cancel.
    clock->advance(5.0);
    queue->sync([] {});
    EXPECT_EQ(events, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(cancelOnQueue);
}

TEST(DispatchTimerSourceTest, CancelHandlerOfASuspendedSourceWaitsForResume) {
    auto source = DispatchTimerSource::make(DispatchQueue::main());
    int cancels = 0;
    source->setCancelHandler([&] { ++cancels; });
    // The source has never been resumed, so cancel only marks it and the first loop pass finds no
    // handler to run.
    source->cancel();
    RunLoop::main().runOnce();
    EXPECT_EQ(cancels, 0);
    source->resume();
    RunLoop::main().runOnce();
    EXPECT_EQ(cancels, 1);
}

TEST(DispatchTimerSourceTest, DroppingTheLastReferenceStopsTheTimer) {
    ScopedManualClock clock;
    int events = 0;
    {
        auto source = DispatchTimerSource::make(DispatchQueue::main());
        source->setEventHandler([&] { ++events; });
        source->schedule(1.0, 1.0);
        source->resume();
        // This event also arms the next one at 2.0. That entry holds a weak reference, so it finds
        // no source after the block ends.
        clock->advance(1.0);
    }
    clock->advance(5.0);
    EXPECT_EQ(events, 1);
}

} // namespace
} // namespace fnd
