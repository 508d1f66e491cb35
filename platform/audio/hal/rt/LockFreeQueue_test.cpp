/*
 * Checks the queue first on one thread, where full, empty and order are exact, then with competing
 * threads. The threaded test gives each record a producer and a sequence number, and consumers
 * tally what they pop in shared atomic counters that are judged after all threads have joined.
 */
#include "platform/audio/hal/rt/LockFreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using hal::LockFreeQueue;

TEST(LockFreeQueue, RefusesWhenFullAndEmptyAndWrapsAround) {
    LockFreeQueue<int, 4> queue;
    int out = 0;
    EXPECT_FALSE(queue.pop(out));
    // Three rounds of four take the positions to 12, so each of the four cells is used three
    // times.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(queue.push(round * 10 + i));
        }
        // The refused 99 must leave no trace: the pops below still return the round's own four
        // values.
        EXPECT_FALSE(queue.push(99));
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(queue.pop(out));
            EXPECT_EQ(out, round * 10 + i);
        }
        EXPECT_FALSE(queue.pop(out));
    }
}

// Producers and consumers hammer a small queue so that it runs full and empty many times. Every record must come out
// exactly once, and each consumer must see each producer's records in the order they were pushed.
TEST(LockFreeQueue, ManyProducersAndConsumersLoseAndDuplicateNothing) {
    struct Record {
        uint32_t producer;
        uint32_t sequence;
    };
    constexpr uint32_t kProducers = 4;
    constexpr uint32_t kConsumers = 3;
    constexpr uint32_t kPerProducer = 20000;
    LockFreeQueue<Record, 16> queue;
    // One counter per record: producer 2's record 5 is at 40005.
    std::vector<std::atomic<uint32_t>> seen(size_t{kProducers} * kPerProducer);
    std::atomic<uint32_t> received{0};
    std::atomic<bool> outOfOrder{false};

    std::vector<std::thread> threads;
    for (uint32_t p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (uint32_t i = 0; i < kPerProducer; ++i) {
                while (!queue.push({p, i})) {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (uint32_t c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            std::vector<int64_t> last(kProducers, -1);
            // Consumers stop on the shared count, since an empty queue may only mean that the
            // producers are behind.
            while (received.load() < kProducers * kPerProducer) {
                Record r{};
                if (!queue.pop(r)) {
                    std::this_thread::yield();
                    continue;
                }
                // Gaps are normal, as other consumers take records too; only a repeat or a step
                // back is wrong. Starting at -1 lets sequence 0 pass.
                if (static_cast<int64_t>(r.sequence) <= last[r.producer]) {
                    outOfOrder = true;
                }
                last[r.producer] = r.sequence;
                seen[size_t{r.producer} * kPerProducer + r.sequence].fetch_add(1);
                received.fetch_add(1);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_FALSE(outOfOrder.load());
    uint32_t wrong = 0;
    for (const auto& s : seen) {
        // 0 means a lost record, 2 or more a duplicated one.
        wrong += s.load() != 1 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    Record extra{};
    EXPECT_FALSE(queue.pop(extra));
}

} // namespace
