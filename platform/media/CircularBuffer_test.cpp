/*
 * Exercises the ring in three ways: blocks that cross its end, two threads passing a long stream,
 * and calls that claim more bytes than were offered. Sizes are taken from length() where they
 * matter, because init() rounds up to whole pages and the page size depends on the system.
 */
#include "platform/media/CircularBuffer.h"

#include "platform/foundation/Precondition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace media {
namespace {

TEST(CircularBuffer, BlocksStayContiguousAcrossTheWrap) {
    CircularBuffer ring;
    ASSERT_TRUE(ring.init(1000));
    const auto length = static_cast<uint32_t>(ring.length());
    EXPECT_GE(length, 1000u); // whole pages
    uint32_t space = 0;
    ASSERT_NE(ring.head(&space), nullptr);
    EXPECT_EQ(space, length);

    // Fill to 100 bytes short of the end, drain, then write a block that runs over the end in one piece.
    std::vector<uint8_t> filler(length - 100, 7);
    // Leaves the head 100 bytes before the end, so the 300-byte block below puts 200 bytes into
    // the second mapping, which are the first 200 bytes of the ring.
    ASSERT_TRUE(ring.produceBytes(filler.data(), static_cast<uint32_t>(filler.size())));
    uint32_t filled = 0;
    ring.tail(&filled);
    EXPECT_EQ(filled, length - 100);
    ring.consume(filled);
    std::vector<uint8_t> block(300);
    std::iota(block.begin(), block.end(), uint8_t{0});
    auto* head = static_cast<uint8_t*>(ring.head(&space));
    ASSERT_EQ(space, length);
    std::memcpy(head, block.data(), block.size()); // straight across the end of the mapping
    ring.produce(300);
    auto* tail = static_cast<uint8_t*>(ring.tail(&filled));
    ASSERT_EQ(filled, 300u);
    EXPECT_EQ(std::memcmp(tail, block.data(), 300), 0);

    // A block larger than the free space is refused whole; clear empties the ring.
    std::vector<uint8_t> tooMuch(length - 299);
    // With 300 bytes held, length - 300 are free, so this block is too large by a single byte.
    EXPECT_FALSE(ring.produceBytes(tooMuch.data(), static_cast<uint32_t>(tooMuch.size())));
    EXPECT_EQ(ring.fillCount(), 300u);
    ring.clear();
    EXPECT_EQ(ring.fillCount(), 0u);
    EXPECT_EQ(ring.tail(&filled), nullptr);
    EXPECT_EQ(filled, 0u);
    ring.cleanup();
    EXPECT_EQ(ring.head(&space), nullptr);
    EXPECT_EQ(space, 0u);
    EXPECT_FALSE(ring.init(0));
}

// The ring is far smaller than the 4 MiB sent, so both indexes wrap many times.
TEST(CircularBuffer, OneProducerAndOneConsumerPassEveryByteInOrder) {
    CircularBuffer ring;
    ASSERT_TRUE(ring.init(4096));
    constexpr uint32_t kTotal = 4 << 20;
    std::thread producer([&] {
        uint32_t next = 0;
        while (next < kTotal) {
            uint32_t space = 0;
            auto* head = static_cast<uint8_t*>(ring.head(&space));
            // 777 does not divide a page size, so blocks keep meeting the end of the ring at
            // different places.
            const uint32_t n = std::min({space, kTotal - next, 777u});
            for (uint32_t i = 0; i < n; ++i) {
                // Both sides compute the byte from its position in the stream, so a lost or
                // repeated stretch shows up unless it is a multiple of 256 bytes.
                head[i] = static_cast<uint8_t>((next + i) * 31);
            }
            ring.produce(n);
            next += n;
            if (n == 0) {
                std::this_thread::yield();
            }
        }
    });
    uint32_t seen = 0;
    bool inOrder = true;
    while (seen < kTotal) {
        uint32_t filled = 0;
        auto* tail = static_cast<uint8_t*>(ring.tail(&filled));
        for (uint32_t i = 0; i < filled; ++i) {
            inOrder = inOrder && tail[i] == static_cast<uint8_t>((seen + i) * 31);
        }
        ring.consume(filled);
        seen += filled;
        if (filled == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.fillCount(), 0u);
}

// Global because the handler is a plain function and cannot capture a counter.
int brokenRules = 0;

void countBrokenRule(const fnd::PreconditionFailure&) {
    ++brokenRules;
}

TEST(CircularBuffer, MoreThanWasOfferedIsACallersFaultAndIsClampedWhenTheCheckLetsItPass) {
    CircularBuffer ring;
    ASSERT_TRUE(ring.init(1000));
    const auto length = static_cast<uint32_t>(ring.length());
    brokenRules = 0;
    const fnd::PreconditionHandler previous = fnd::setPreconditionHandler(&countBrokenRule);
    // The handler returns, so execution goes on to the clamp: the empty ring ends up exactly full.
    ring.produce(length + 5);
    EXPECT_EQ(brokenRules, 1);
    EXPECT_EQ(ring.fillCount(), length);
    ring.consume(length + 5);
    EXPECT_EQ(brokenRules, 2);
    EXPECT_EQ(ring.fillCount(), 0u);
    // The handler outlives this test unless the previous one is put back.
    fnd::setPreconditionHandler(previous);
}

} // namespace
} // namespace media
