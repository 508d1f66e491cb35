/*
 * Runs timers on a manual clock that starts at 0, so that fire dates are exact and no test has to
 * wait. Advancing the clock drives the main loop's default mode, and the tests count how often the
 * blocks ran. Covered are one-shot and repeating timers, lifetime, lateness and manual firing.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace fnd {
namespace {

TEST(TimerTest, OneShotFiresOnceThenIsInvalid) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = Timer::scheduled(2.0, false, [&](Timer& t) {
        EXPECT_TRUE(t.isValid()); // still valid while its block runs
        ++fired;
    });
    EXPECT_DOUBLE_EQ(timer->fireDate(), 2.0);
    clock->advance(1.9);
    EXPECT_EQ(fired, 0);
    // The clock jumps to 11.9, far past the date 2.0, and still the block runs once.
    clock->advance(10.0);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST(TimerTest, RepeatingTimerCarriesItsUserInfoAndStopsWhenInvalidatedInsideItsBlock) {
    ScopedManualClock clock;
    std::vector<double> fireTimes;
    auto timer = Timer::scheduled(
        0.5, true,
        [&](Timer& t) {
            EXPECT_EQ(t.userInfo()["id"], Value(7));
            fireTimes.push_back(clock->now());
            if (fireTimes.size() == 3) {
                t.invalidate();
                EXPECT_FALSE(t.isValid());
            }
        },
        Value{{"id", 7}});
    timer->setTolerance(0.1);
    EXPECT_DOUBLE_EQ(timer->tolerance(), 0.1);
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.5);
    clock->advance(10.0);
    // The clock stops at each fire date within the one advance of 10 seconds, and the third call
    // ends the series at 1.5.
    EXPECT_EQ(fireTimes, (std::vector<double>{0.5, 1.0, 1.5}));
}

TEST(TimerTest, TheLoopsOwnReferenceKeepsAScheduledTimerAliveUntilInvalidated) {
    ScopedManualClock clock;
    int fired = 0;
    // The returned shared_ptr dies at the end of this statement, so from here on only the loop
    // holds the timer.
    std::weak_ptr<Timer> weak = Timer::scheduled(1.0, true, [&](Timer& t) {
        if (++fired == 2) {
            t.invalidate(); // releases the last reference while the block runs
        }
    });
    clock->advance(5.0);
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(weak.expired());
}

TEST(TimerTest, LateRepeatingTimerFiresOnceAndKeepsItsPhase) {
    ScopedManualClock clock;
    RunLoop& loop = RunLoop::main();
    int fired = 0;
    auto timer = Timer::make(1.0, true, [&](Timer&) { ++fired; });
    loop.addTimer(timer, kEventTrackingRunLoopMode); // the clock's advance, in the default mode, leaves it alone
    clock->advance(3.5);
    EXPECT_EQ(fired, 0);
    loop.runOnce(kEventTrackingRunLoopMode);
    EXPECT_EQ(fired, 1);
    // The timer was due at 1.0 and ran at 3.5; the slots 2.0 and 3.0 are dropped and the next is
    // 4.0, not 4.5.
    EXPECT_DOUBLE_EQ(timer->fireDate(), 4.0);
    timer->invalidate();
}

TEST(TimerTest, FireAndSetFireDate) {
    ScopedManualClock clock;
    int fired = 0;
    auto repeating = Timer::scheduled(1.0, true, [&](Timer&) { ++fired; });
    repeating->fire(); // does not move the schedule
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(repeating->isValid());
    repeating->setFireDate(5.0);
    clock->advance(4.9);
    EXPECT_EQ(fired, 1);
    // 4.9 and 0.1 bring the clock to the moved date 5.0.
    clock->advance(0.1);
    EXPECT_EQ(fired, 2);
    repeating->invalidate();
    repeating->fire(); // an invalid timer does nothing
    EXPECT_EQ(fired, 2);

    // Never added to a loop: fire() works without one and invalidates the timer all the same.
    auto oneShot = Timer::make(1.0, false, [&](Timer&) { ++fired; });
    oneShot->fire();
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(oneShot->isValid());
}

} // namespace
} // namespace fnd
