/*
 * Checks that a SeqLock answers its initial value and then the stored one, and that three readers
 * racing one writer get whole lines whose counter does not fall. The fields of a stored line
 * depend on each other, so a mix of two stores shows in the line itself.
 */
#include "platform/audio/hal/rt/SeqLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Line {
    double a = 0;
    uint64_t b = 0;
    double c = 0;
};

TEST(SeqLock, AnswersTheInitialValueThenWhatWasStored) {
    hal::SeqLock<Line> lock({1.0, 2, 3.0});
    EXPECT_EQ(lock.load().b, 2u);
    lock.store({4.0, 5, 6.0});
    Line line;
    ASSERT_TRUE(lock.tryLoad(line));
    EXPECT_EQ(line.a, 4.0);
    EXPECT_EQ(line.b, 5u);
    EXPECT_EQ(line.c, 6.0);
}

// Readers racing a writer never see a line mixed from two stores, and never see time go back.
TEST(SeqLock, ReadersNeverSeeATornOrOlderLine) {
    hal::SeqLock<Line> lock;
    std::atomic<bool> done{false};
    std::atomic<bool> torn{false};
    std::atomic<bool> backwards{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            uint64_t last = 0;
            while (!done.load()) {
                const Line line = lock.load();
                // Store i writes (i, i, 2i) and the initial line is all zeros, so both equalities
                // hold even before the first store. A line with b from store 8 and a from store 7
                // fails the first one.
                if (line.a != static_cast<double>(line.b) || line.c != 2.0 * static_cast<double>(line.b)) {
                    torn = true;
                }
                if (line.b < last) {
                    backwards = true;
                }
                last = line.b;
            }
        });
    }
    for (uint64_t i = 1; i <= 200000; ++i) {
        lock.store({static_cast<double>(i), i, 2.0 * static_cast<double>(i)});
    }
    // The readers loop until this is set, and they use locals by reference, so they are joined
    // before the flags are judged.
    done = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_FALSE(torn.load());
    EXPECT_FALSE(backwards.load());
}

} // namespace
