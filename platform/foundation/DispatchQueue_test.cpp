/*
 * Exercises dispatch queues by letting blocks write into captured locals and checking those once
 * the blocks are known to have run. Worker-side blocks are awaited with a group, a semaphore or a
 * closing sync, while blocks bound for the main queue need the test thread to run the main loop,
 * because that thread is the main thread. Reading the locals earlier would race with the blocks,
 * or leave them with references to a finished test.
 */
#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace fnd {
namespace {

constexpr double kPatience = 10.0; // seconds before a test gives up waiting for other threads

// Runs the main loop until `done` or the patience runs out.
template <typename Done> bool runMainUntil(Done done) {
    // The deadline is taken from the same clock that paces the loop. Slices of 0.01 seconds bring
    // control back to `done` often, even when nothing arrives on the main loop.
    const double giveUp = Clock::current()->now() + kPatience;
    while (!done() && Clock::current()->now() < giveUp) {
        RunLoop::main().runUntil(Clock::current()->now() + 0.01);
    }
    // Asked once more, so a condition met during the last slice still counts as success.
    return done();
}

TEST(DispatchQueueTest, SerialQueueRunsBlocksOneAtATimeInOrder) {
    auto queue = DispatchQueue::serial("serial.order", QoS::Utility);
    std::vector<int> order;
    // A previous count other than 0 from fetch_add means that another block was between its add
    // and its sub. `order` and `overlapped` have no lock of their own and rely on the serial
    // queue.
    std::atomic<int> active{0};
    bool overlapped = false;
    DispatchGroup group;
    for (int i = 0; i < 500; ++i) {
        group.async(queue, [&, i] {
            overlapped = overlapped || active.fetch_add(1) != 0;
            order.push_back(i);
            active.fetch_sub(1);
        });
    }
    ASSERT_TRUE(group.wait(kPatience));
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
}

TEST(DispatchQueueTest, SyncWaitsForEarlierBlocksAndRunsOnTheCallingThread) {
    auto queue = DispatchQueue::serial("serial.sync");
    std::vector<int> order;
    DispatchSemaphore gate(0);
    queue->async([&] {
        gate.wait();
        order.push_back(1);
    });
    std::thread::id ranOn;
    bool wasCurrent = false;
    // Must come before the sync: the first block holds the queue until the gate opens, and this
    // thread, the only one to open it, is about to block.
    gate.signal();
    queue->sync([&] {
        order.push_back(2);
        ranOn = std::this_thread::get_id();
        wasCurrent = queue->isCurrent();
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(wasCurrent);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueueTest, ConcurrentQueueRunsBlocksSideBySideAndBarriersAlone) {
    auto queue = DispatchQueue::concurrent("concurrent.barrier");
    DispatchSemaphore bothStarted(0);
    DispatchSemaphore release(0);
    std::mutex mutex;
    std::vector<std::string> log;
    auto note = [&](std::string s) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(s));
    };
    for (int i = 0; i < 2; ++i) {
        queue->async([&] {
            bothStarted.signal();
            release.wait(); // only returns when both run at once
            note("reader");
        });
    }
    queue->barrierAsync([&] { note("writer"); });
    queue->async([&] { note("after"); });
    // Both readers have to check in before either is released, so a queue that ran them one by one
    // would time out here. The writer and the later block are submitted while the readers are
    // still held.
    ASSERT_TRUE(bothStarted.wait(kPatience));
    ASSERT_TRUE(bothStarted.wait(kPatience));
    release.signal();
    release.signal();
    // The empty barrier waits for "after", and the sync behind it waits for the barrier. With the
    // sync alone, its block could run beside "after" and the log would be read too early.
    queue->barrierAsync([] {});
    queue->sync([] {});
    EXPECT_EQ(log, (std::vector<std::string>{"reader", "reader", "writer", "after"}));
}

TEST(DispatchQueueTest, MainQueueRunsOnTheMainThreadThroughTheMainLoop) {
    auto main = DispatchQueue::main();
    EXPECT_TRUE(main->isCurrent());
    std::atomic<bool> ran{false};
    bool onMain = false;
    DispatchQueue::global()->async([&] {
        EXPECT_FALSE(DispatchQueue::isMainThread());
        EXPECT_FALSE(DispatchQueue::main()->isCurrent());
        DispatchQueue::main()->async([&] {
            onMain = DispatchQueue::isMainThread();
            ran = true;
        });
    });
    // Blocking here instead of running the loop would leave the inner block waiting forever.
    // `onMain` is written before the atomic `ran`, so it can be read once `ran` is seen.
    ASSERT_TRUE(runMainUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(DispatchQueueTest, SyncOntoTheMainQueueFromAWorkerRunsOnTheMainThread) {
    std::atomic<bool> done{false};
    bool onMain = false;
    DispatchQueue::global(QoS::UserInitiated)->async([&] {
        // The worker stays blocked until the main loop has run the inner block, so `done` also
        // shows that sync returned.
        DispatchQueue::main()->sync([&] { onMain = DispatchQueue::isMainThread(); });
        done = true;
    });
    ASSERT_TRUE(runMainUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(DispatchQueueTest, AfterUsesTheCurrentClock) {
    ScopedManualClock clock;
    std::vector<int> order;
    auto main = DispatchQueue::main();
    // Submitted in reverse, so the result depends on due times and not on submission order.
    // Advancing by 1.5 reaches only the 1.0 block; another 0.5 lands exactly on 2.0, which counts
    // as due.
    main->after(2.0, [&] { order.push_back(2); });
    main->after(1.0, [&] { order.push_back(1); });
    clock->advance(1.5);
    EXPECT_EQ(order, std::vector<int>{1});
    clock->advance(0.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DispatchQueueTest, AfterOnTheSystemClockArrives) {
    std::atomic<bool> ran{false};
    DispatchQueue::main()->after(0.01, [&] { ran = true; });
    EXPECT_TRUE(runMainUntil([&] { return ran.load(); }));
}

TEST(DispatchQueueTest, GlobalQueuesAreSharedPerQoS) {
    EXPECT_EQ(DispatchQueue::global(QoS::Background), DispatchQueue::global(QoS::Background));
    EXPECT_NE(DispatchQueue::global(QoS::Background), DispatchQueue::global(QoS::Default));
    EXPECT_EQ(DispatchQueue::global()->qos(), QoS::Default);
    EXPECT_EQ(DispatchQueue::serial("label.kept")->label(), "label.kept");
}

using DispatchQueueDeathTest = testing::Test;

TEST_F(DispatchQueueDeathTest, SyncOntoTheQueueYouAreOnIsReportedNotAHang) {
    // This style runs the death statement in a freshly started process, since pool threads from
    // earlier tests do not survive a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto queue = DispatchQueue::serial("self.sync");
            queue->sync([&] { queue->sync([] {}); });
        },
        "sync onto queue \"self.sync\".*deadlock");
    EXPECT_DEATH(DispatchQueue::main()->sync([] {}), "sync onto queue \"main-thread\".*deadlock");
    EXPECT_DEATH(
        {
            auto outer = DispatchQueue::serial("outer");
            auto inner = DispatchQueue::serial("inner");
            outer->sync([&] { inner->sync([&] { outer->sync([] {}); }); });
        },
        "sync onto queue \"outer\".*deadlock");
}

} // namespace
} // namespace fnd
