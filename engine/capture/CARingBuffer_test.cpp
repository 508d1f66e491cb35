/*
 * Checks what the ring buffer answers and holds as stores move forward, leave gaps, go back in
 * time or wrap. The helpers fill frames with values computed from sample time and channel, so a
 * fetched sample tells by itself whether it is the right one. The single-threaded cases each
 * allocate a buffer of their own, so no state passes between them and their bounds and codes are
 * exact. The stress case leaves the threads to a helper and judges only its counts.
 */
#include "engine/capture/CARingBuffer.h"
#include "engine/capture/testsupport/RingBufferStress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Non-interleaved float channels with a list pointing at them.
struct Channels {
    std::vector<std::vector<float>> data;
    au::BufferList list;

    Channels(uint32_t channels, uint32_t frames, float fill = 0.0f)
        : data(channels, std::vector<float>(frames, fill)), list(channels) {
        for (uint32_t c = 0; c < channels; ++c) {
            list[c] = {1, uint32_t(frames * sizeof(float)), data[c].data()};
        }
    }
};

// Sample value that identifies a sample time and channel, never zero.
float marker(int64_t t, uint32_t c) {
    // Times from 0 up give magnitudes 1 to 1000003, which a float holds exactly, and the sign
    // tells channel 0 from channel 1: time 1000 gives 1001 and -1001.
    return float((t % 1000003) + 1) * (c == 0 ? 1.0f : -1.0f);
}

Channels markedFrames(uint32_t channels, uint32_t frames, int64_t start) {
    Channels ch(channels, frames);
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < frames; ++i) {
            ch.data[c][i] = marker(start + i, c);
        }
    }
    // `list` holds raw pointers into `data`. Moving a vector hands over its storage without
    // relocating the samples, so the pointers stay valid in the returned object.
    return ch;
}

// The source frames die on return, so a later fetch can match only if store copied them. The
// channel count comes from the buffer, which must be allocated first.
int32_t storeMarked(CARingBuffer& rb, uint32_t frames, int64_t start) {
    Channels ch = markedFrames(uint32_t(rb.channelCount()), frames, start);
    return rb.store(ch.list, frames, start);
}

std::pair<int64_t, int64_t> bounds(const CARingBuffer& rb) {
    // No expected range contains -1, so bounds left unwritten show up as a mismatch.
    int64_t s = -1;
    int64_t e = -1;
    EXPECT_EQ(rb.getTimeBounds(s, e), 0);
    return {s, e};
}

TEST(CARingBufferAllocate, RoundsCapacityUpToAPowerOfTwo) {
    struct Case {
        // The block size is that of one channel: 600 frames become 1024, and 1024 * 4 bytes is
        // 4096 even with two channels.
        uint32_t requested, frames, blockBytes;
    } cases[] = {{10240, 16384, 65536}, {1, 1, 4}, {512, 512, 2048}, {600, 1024, 4096}};
    for (const Case& c : cases) {
        CARingBuffer rb;
        rb.allocate(2, 4, c.requested);
        EXPECT_EQ(rb.capacityFrames(), c.frames) << c.requested;
        EXPECT_EQ(rb.capacityBytes(), c.blockBytes) << c.requested;
        EXPECT_EQ(bounds(rb), std::make_pair(int64_t(0), int64_t(0)));
    }
}

// Ranges exclude their end. [2000, 2010) touches no held frame but starts right at the held end,
// so it is partly newer (1); from 2001 on it is wholly newer (2). [900, 2000) ends exactly with
// the held range and counts as partly older (-1), while [900, 2100) sticks out on both sides (3).
TEST(CARingBufferFetch, RangeCodesAgainstHeldRange) {
    // Held range [1000, 2000) in a 4096-frame buffer.
    struct Case {
        int64_t start;
        uint32_t frames;
        int32_t code;
    } cases[] = {
        {1000, 1000, 0}, {1200, 100, 0}, {1900, 200, 1},  {2000, 10, 1},  {2001, 10, 2},
        {900, 1200, 3},  {900, 200, -1}, {900, 1100, -1}, {500, 400, -2}, {0, 999, -2},
    };
    CARingBuffer rb;
    rb.allocate(2, 4, 4096);
    ASSERT_EQ(storeMarked(rb, 1, 5000), 0); // a later store back in time empties the range
    ASSERT_EQ(storeMarked(rb, 1000, 1000), 0);
    ASSERT_EQ(bounds(rb), std::make_pair(int64_t(1000), int64_t(2000)));
    for (const Case& c : cases) {
        // 7 cannot be mistaken for a copied frame: the held times give magnitudes of 1001 to 2000.
        Channels out(2, c.frames, 7.0f);
        EXPECT_EQ(rb.fetch(out.list, c.frames, c.start), c.code) << c.start << "+" << c.frames;
        if (c.code != 0) {
            EXPECT_EQ(out.data[0][0], 7.0f) << "a failed fetch must leave the destination alone";
            EXPECT_EQ(out.list[0].dataByteSize, c.frames * 4);
        } else {
            EXPECT_EQ(out.data[1][c.frames - 1], marker(c.start + c.frames - 1, 1));
        }
    }
}

TEST(CARingBufferStoreFetch, RoundTripSetsByteSizes) {
    CARingBuffer rb;
    rb.allocate(2, 4, 10240);
    ASSERT_EQ(storeMarked(rb, 512, 0), 0);
    Channels out(2, 1024); // larger buffers than asked for: byte size comes back as what was fetched
    EXPECT_EQ(rb.fetch(out.list, 512, 0), 0);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(out.list[c].dataByteSize, 2048u);
        for (uint32_t i = 0; i < 512; ++i) {
            ASSERT_EQ(out.data[c][i], marker(i, c));
        }
    }
}

TEST(CARingBufferStoreFetch, ReaderAheadOrBehind) {
    CARingBuffer rb;
    rb.allocate(2, 4, 10240);
    ASSERT_EQ(storeMarked(rb, 512, 0), 0);

    Channels ahead(2, 512, 9.0f);
    // Half of [256, 768) is held, but a partial hit copies nothing.
    EXPECT_EQ(rb.fetch(ahead.list, 512, 256), 1);
    EXPECT_EQ(ahead.data[0][0], 9.0f);

    Channels negative(2, 100);
    EXPECT_EQ(rb.fetch(negative.list, 100, -100), 0) << "a negative start reads from 0";
    EXPECT_EQ(negative.data[0][0], marker(0, 0));
}

TEST(CARingBufferStoreFetch, ForwardJumpLeavesZeroedGap) {
    CARingBuffer rb;
    rb.allocate(2, 4, 10240);
    ASSERT_EQ(storeMarked(rb, 512, 0), 0);
    // Frames stored earlier in the block where the gap will land must not show through.
    ASSERT_EQ(storeMarked(rb, 512, 1000), 0);
    // The gap counts as held: the range runs from 0 to 1000 + 512, and the 488 frames between the
    // two stores read as silence.
    EXPECT_EQ(bounds(rb), std::make_pair(int64_t(0), int64_t(1512)));
    // Filled with 5, so the zeros checked below must come from the fetch.
    Channels out(2, 1512, 5.0f);
    ASSERT_EQ(rb.fetch(out.list, 1512, 0), 0);
    for (uint32_t i = 512; i < 1000; ++i) {
        ASSERT_EQ(out.data[0][i], 0.0f) << i;
    }
    EXPECT_EQ(out.data[0][1000], marker(1000, 0));
}

TEST(CARingBufferStoreFetch, BackwardJumpDiscardsHeldFrames) {
    CARingBuffer rb;
    rb.allocate(2, 4, 10240);
    ASSERT_EQ(storeMarked(rb, 1024, 0), 0);
    // 100 lies before the held end of 1024, so this store begins a new range: the older frames on
    // either side of [100, 612) are no longer held.
    ASSERT_EQ(storeMarked(rb, 512, 100), 0);
    EXPECT_EQ(bounds(rb), std::make_pair(int64_t(100), int64_t(612)));
    Channels out(2, 512);
    EXPECT_EQ(rb.fetch(out.list, 512, 0), -1);
    EXPECT_EQ(rb.fetch(out.list, 50, 0), -2);
}

TEST(CARingBufferStoreFetch, TooManyFramesChangeNothing) {
    CARingBuffer rb;
    rb.allocate(1, 4, 512);
    ASSERT_EQ(storeMarked(rb, 100, 0), 0);
    Channels big(1, 513, 1.0f);
    EXPECT_EQ(rb.store(big.list, 513, 100), 3);
    EXPECT_EQ(bounds(rb), std::make_pair(int64_t(0), int64_t(100)));
    // An empty store succeeds without moving the range, although 5000 would be a jump forward.
    EXPECT_EQ(rb.store(big.list, 0, 5000), 0);
    EXPECT_EQ(bounds(rb), std::make_pair(int64_t(0), int64_t(100)));
}

TEST(CARingBufferStoreFetch, RangeTrailsByCapacityWhenStoringPastIt) {
    CARingBuffer rb;
    rb.allocate(2, 4, 1024);
    int64_t t = 0;
    // The ends run 300, 800, 1500, 2524, 2537, 3536, so the start first leaves 0 at the third
    // store (1500 - 1024 = 476). The store of 1024 replaces the whole content at once.
    for (uint32_t frames : {300u, 500u, 700u, 1024u, 13u, 999u}) {
        ASSERT_EQ(storeMarked(rb, frames, t), 0);
        t += frames;
        const auto [s, e] = bounds(rb);
        EXPECT_EQ(e, t);
        EXPECT_EQ(s, std::max<int64_t>(0, t - 1024));
    }
    Channels out(2, 1024);
    ASSERT_EQ(rb.fetch(out.list, 1024, t - 1024), 0);
    for (uint32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(out.data[1][i], marker(t - 1024 + i, 1));
    }
    // Held is [2512, 3536): [2511, 2521) begins one frame too early, and [1536, 1546) ends before
    // the range.
    EXPECT_EQ(rb.fetch(out.list, 10, t - 1025), -1);
    EXPECT_EQ(rb.fetch(out.list, 10, t - 2000), -2);
}

TEST(CARingBufferStoreFetch, InterleavedSourceSpreadsOverChannelsAcrossTheWrap) {
    CARingBuffer rb;
    rb.allocate(2, 4, 1024);
    rb.interleavedSource = true;
    const int64_t start = 800; // 512 frames from 800 wrap at 1024
    std::vector<float> interleaved(1024);
    for (uint32_t i = 0; i < 512; ++i) {
        interleaved[2 * i] = marker(start + i, 0);
        interleaved[2 * i + 1] = marker(start + i, 1);
    }
    au::BufferList in(1);
    in[0] = {2, uint32_t(interleaved.size() * sizeof(float)), interleaved.data()};
    // The first 224 frames fill slots 800 to 1023 and the other 288 go on from slot 0.
    ASSERT_EQ(rb.store(in, 512, start), 0);
    Channels out(2, 512);
    ASSERT_EQ(rb.fetch(out.list, 512, start), 0);
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t i = 0; i < 512; ++i) {
            ASSERT_EQ(out.data[c][i], marker(start + i, c)) << c << ":" << i;
        }
    }
}

TEST(CARingBufferBounds, ReadsTheLatestPublishedEntryAfterManyPublishes) {
    CARingBuffer rb;
    rb.allocate(1, 4, 16);
    // 100 publishes go round the 32 entries three times, so a stale entry would show as smaller
    // times.
    for (int64_t i = 0; i < 100; ++i) {
        rb.setTimeBounds(i, i + 5);
    }
    EXPECT_EQ(bounds(rb), std::make_pair(int64_t(99), int64_t(104)));
}

// One writer and one reader on real threads through jumps forward and back in sample time; every accepted fetch
// must hold exactly the frames of its sample times, in one generation. Bounded by work; bench/Capture_bench soaks it.
TEST(CARingBufferStress, ConcurrentWriterAndReaderNeverSeeTornFrames) {
    const capture_testsupport::RingStressResult result = capture_testsupport::RingBufferStress::run(3000);
    EXPECT_EQ(result.tornReads, 0u) << result.firstTear;
    // With hardly any accepted fetches, zero torn reads would prove nothing.
    EXPECT_GT(result.goodReads, 100u);
}

} // namespace
