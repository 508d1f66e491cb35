/*
 * Checks order and capacity on one thread, then the handover between two.
 */
#include "engine/units/SingleProducerQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(SingleProducerQueue, RefusesWhenFullAndHandsOverInOrder) {
    SingleProducerQueue<int, 4> queue;
    EXPECT_TRUE(queue.push(1));
    EXPECT_TRUE(queue.push(2));
    EXPECT_TRUE(queue.push(3));
    EXPECT_FALSE(queue.push(4)) << "one slot stays free to tell full from empty";
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_TRUE(queue.push(4));
    // Values 2 and 3 are taken and dropped on the way to the newest, which leaves the queue empty.
    EXPECT_EQ(queue.popLatest(), 4);
    EXPECT_FALSE(queue.pop());
}

TEST(SingleProducerQueue, CarriesEveryValueAcrossThreads) {
    SingleProducerQueue<int, 16> queue;
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount;) {
            // The counter advances only when the push succeeds, so a refused value is tried again.
            i += queue.push(i) ? 1 : 0;
        }
    });
    int expected = 0;
    while (expected < kCount) {
        if (auto value = queue.pop()) {
            ASSERT_EQ(*value, expected);
            ++expected;
        }
    }
    producer.join();
}

} // namespace
