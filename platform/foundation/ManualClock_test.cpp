/*
 * Checks that a manual clock is installed only within its scope, that advancing runs work in time
 * order, and that blocks belong to the clock they were scheduled under. Main queue blocks and
 * timers run inside advance on the test's thread, so their results can be compared right
 * afterwards. Blocks of another queue need a semaphore before their results are read.
 */
#include "platform/foundation/ManualClock.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fnd {
namespace {

TEST(ManualClockTest, ScopedClockIsCurrentOnlyWhileAlive) {
    {
        ScopedManualClock clock(100.0);
        EXPECT_EQ(Clock::current().get(), &clock.clock());
        EXPECT_FALSE(Clock::currentIsSystem());
        clock->advance(2.5);
        EXPECT_DOUBLE_EQ(Clock::current()->now(), 102.5);
        clock->advanceTo(50.0); // never backwards
        EXPECT_DOUBLE_EQ(clock->now(), 102.5);
    }
    // Leaving the scope has put back the clock that was current before it, here the system one.
    EXPECT_TRUE(Clock::currentIsSystem());
    EXPECT_EQ(Clock::current(), Clock::system());
}

TEST(ManualClockTest, AdvanceFiresTimersAndMainQueueBlocksInTimeOrder) {
    ScopedManualClock clock;
    std::vector<std::string> events;
    auto main = DispatchQueue::main();
    main->after(3.0, [&] { events.push_back("after 3 at " + std::to_string(int(Clock::current()->now()))); });
    auto timer = Timer::scheduled(1.0, true, [&](Timer& t) {
        events.push_back("tick at " + std::to_string(int(Clock::current()->now())));
        // During the callback fireDate() is still this tick's own time, so the tick at 4 is the
        // last, although 5 also lies in the window.
        if (t.fireDate() >= 4.0) {
            t.invalidate();
        }
    });
    main->after(2.0, [&] {
        events.push_back("after 2");
        // Scheduled inside the window: it takes its turn in the same advance.
        main->after(0.5, [&] { events.push_back("nested at 2.5"); });
        // Beyond the window: waits for the next advance.
        main->after(10.0, [&] { events.push_back("late"); });
    });

    clock->advance(5.0);
    // At 2 and again at 3 a block and a tick are due together, and the block comes first.
    EXPECT_EQ(events, (std::vector<std::string>{"tick at 1", "after 2", "tick at 2", "nested at 2.5", "after 3 at 3",
                                                "tick at 3", "tick at 4"}));
    EXPECT_FALSE(timer->isValid());
    EXPECT_DOUBLE_EQ(clock->now(), 5.0);

    events.clear();
    // The late block was scheduled at 2 and is due at 12. This step stops at 11.9, and the next
    // 0.1 reaches it.
    clock->advance(6.9);
    EXPECT_TRUE(events.empty());
    clock->advance(0.1);
    EXPECT_EQ(events, std::vector<std::string>{"late"});
}

TEST(ManualClockTest, OtherQueuesGetTheirBlocksAtTheDueTime) {
    ScopedManualClock clock;
    auto queue = DispatchQueue::serial("manual.clock.test");
    DispatchSemaphore done(0);
    std::vector<double> seen;
    queue->after(2.0, [&] {
        seen.push_back(Clock::current()->now());
        done.signal();
    });
    clock->advance(1.9);
    EXPECT_FALSE(done.wait(0.05));
    // This goes from 1.9 to 2.1, past the due time of 2.0. The block may read the clock at either
    // point of that step, hence the check for at least 2.0.
    clock->advance(0.2);
    // An assertion, because seen must not be read while the block could still be writing it.
    ASSERT_TRUE(done.wait(5.0));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0], 2.0);
}

TEST(ManualClockTest, BlocksOfAClockThatIsGoneNeverFire) {
    bool fired = false;
    {
        ScopedManualClock first;
        DispatchQueue::main()->after(1.0, [&] { fired = true; });
    }
    ScopedManualClock second;
    // The second clock passes the due time of 1.0 but asks only for its own blocks.
    second->advance(10.0);
    EXPECT_FALSE(fired);
}

} // namespace
} // namespace fnd
