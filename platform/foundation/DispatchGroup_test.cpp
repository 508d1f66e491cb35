/*
 * Checks when a group counts as empty, using real queues. Semaphores hold blocks back or report
 * that they ran, so the order of events does not depend on thread timing.
 */
#include "platform/foundation/DispatchGroup.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace fnd {
namespace {

// Upper limit in seconds for waits expected to succeed, so that a failure ends the test instead of
// hanging it.
constexpr double kPatience = 10.0;

TEST(DispatchGroupTest, NotifyRunsOnceAfterEveryBlockAndManualEntryFinished) {
    DispatchGroup group;
    std::atomic<int> finished{0};
    std::atomic<int> finishedAtNotify{-1};
    std::atomic<int> notified{0};
    DispatchSemaphore notifyRan(0);
    DispatchSemaphore gate(0);

    group.enter(); // e.g. a request whose completion arrives later
    for (int i = 0; i < 8; ++i) {
        group.async(DispatchQueue::global(), [&] {
            // Keeps all eight blocks unfinished until the notification is registered.
            gate.wait();
            ++finished;
        });
    }
    auto serial = DispatchQueue::serial("group.notify");
    group.notify(serial, [&] {
        finishedAtNotify = finished.load();
        ++notified;
        notifyRan.signal();
    });
    for (int i = 0; i < 8; ++i) {
        gate.signal();
    }
    EXPECT_FALSE(group.wait(0.05)); // the manual entry is still open
    EXPECT_FALSE(notifyRan.wait(0.0));
    group.leave();
    ASSERT_TRUE(notifyRan.wait(kPatience));
    EXPECT_EQ(finishedAtNotify, 8);
    EXPECT_TRUE(group.wait(kPatience));
    // A serial queue runs in order, so a second notification already queued would have run before
    // this empty block returns.
    serial->sync([] {});
    EXPECT_EQ(notified, 1);
}

TEST(DispatchGroupTest, NotifyOnAnEmptyGroupRunsAtOnceAndMayTargetTheMainQueue) {
    DispatchGroup group;
    EXPECT_TRUE(group.wait(0));
    bool ran = false;
    group.notify(DispatchQueue::main(), [&] { ran = true; });
    // The block only runs when the main run loop makes a pass, which this thread does here.
    RunLoop::main().runOnce();
    EXPECT_TRUE(ran);
}

TEST(DispatchGroupTest, CopiesShareTheGroup) {
    DispatchGroup group;
    DispatchGroup copy = group;
    copy.enter();
    EXPECT_FALSE(group.wait(0));
    group.leave();
    EXPECT_TRUE(copy.wait(0));
}

TEST(DispatchGroupDeathTest, UnbalancedLeaveIsReported) {
    // This style runs the death test in a freshly started process, as earlier tests may have left
    // threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(DispatchGroup().leave(), "leave without a matching enter");
}

} // namespace
} // namespace fnd
