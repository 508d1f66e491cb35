// The branch delay of the 3D surround effect: a pure delay of its length over any run of cycle sizes, for separate
// and interleaved buffers, that starts from silence when cleared and lets a non-finite sample pass only once.

#include "engine/effects/Surround3DBranchDelay.h"

#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/StreamDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Distinct samples per buffer and position, so that any shuffle shows.
float sampleAt(uint32_t buffer, size_t i) {
    // Starting at 1 keeps a sample distinct from the delay's initial zeros. Quarters and whole
    // numbers of this size are exact in a float, so the tests can compare with ASSERT_EQ.
    return static_cast<float>(i + 1) + 0.25f * static_cast<float>(buffer);
}

// Runs `total` samples per buffer through the delay in cycles of the given sizes (repeated), `channels` per buffer,
// and returns what came out of each buffer.
std::vector<std::vector<float>> run(Surround3DBranchDelay& delay, uint32_t buffers, uint32_t channels,
                                    const std::vector<uint32_t>& cycles, size_t total) {
    au::BufferListStorage storage;
    const au::StreamDescription format = channels == 1 ? au::StreamDescription::float32(48000, buffers)
                                                       : au::StreamDescription::float32(48000, channels, true);
    storage.allocate(format, 4096);
    std::vector<std::vector<float>> out(buffers);
    size_t done = 0;
    for (size_t k = 0; done < total; ++k) {
        // The last cycle is cut to what is left: in ChangingSizes the second 4096 comes after 5286
        // samples and shrinks to 714. `total` must be a multiple of `channels`, else the rest
        // would give cycles of 0 frames and the loop would not end.
        const auto frames =
            static_cast<uint32_t>(std::min<size_t>(cycles[k % cycles.size()], (total - done) / channels));
        au::BufferList& list = storage.prepare(frames);
        for (uint32_t b = 0; b < buffers; ++b) {
            for (uint32_t i = 0; i < frames * channels; ++i) {
                list.floats(b)[i] = sampleAt(b, done + i);
            }
        }
        delay.process(list);
        for (uint32_t b = 0; b < buffers; ++b) {
            // The delay works in place, so the output is read from the buffers that held the
            // input, before the next cycle refills them.
            out[b].insert(out[b].end(), list.floats(b), list.floats(b) + frames * channels);
        }
        // `done` counts samples per buffer, not frames; an interleaved cycle of 240 frames adds
        // 480.
        done += size_t{frames} * channels;
    }
    return out;
}

// One run of the delay; `cycles` holds frames per cycle and is repeated until the run's total is
// reached, so it must not be empty.
struct CycleCase {
    const char* name;
    uint32_t channels; // per buffer; 2: one interleaved buffer
    std::vector<uint32_t> cycles;
};

class BranchDelay : public testing::TestWithParam<CycleCase> {};

TEST_P(BranchDelay, IsAPureDelayOfItsLengthOverAnyCycleSizes) {
    constexpr uint32_t kFrames = 128;
    const uint32_t channels = GetParam().channels;
    // Separate channels get two buffers, which shows that each has its own history and ring
    // position; the interleaved case puts both channels in one.
    const uint32_t buffers = channels == 1 ? 2 : 1;
    // The delay counts samples, so 128 frames of an interleaved pair need a length of 256.
    const uint32_t length = kFrames * channels;
    Surround3DBranchDelay delay;
    delay.prepare(buffers, length);
    const size_t total = size_t{6000} * channels;
    const auto out = run(delay, buffers, channels, GetParam().cycles, total);
    for (uint32_t b = 0; b < buffers; ++b) {
        ASSERT_EQ(out[b].size(), total);
        for (size_t i = 0; i < total; ++i) {
            // The first `length` outputs are the zeros from prepare. After them comes the input
            // from its start: sample 128 of buffer 1 must be 1.25.
            const float expected = i < length ? 0.0f : sampleAt(b, i - length);
            ASSERT_EQ(out[b][i], expected) << "buffer " << b << " sample " << i;
        }
    }
}

// The sizes cover both branches of the delay. Cycles up to 128 samples swap with the ring, and 1,
// 7, 127 make it wrap: from position 8 the 127 splits into 120 and 7. Longer cycles replace the
// whole ring, and 4096 right after 1 has to unroll it from position 1. 129 is the smallest size on
// the longer branch.
INSTANTIATE_TEST_SUITE_P(Cycles, BranchDelay,
                         testing::Values(CycleCase{"Desktop220", 1, {220}}, CycleCase{"Desktop240", 1, {240}},
                                         CycleCase{"Desktop480", 1, {480}}, CycleCase{"Desktop960", 1, {960}},
                                         CycleCase{"Partition", 1, {128}}, CycleCase{"Small", 1, {1, 7, 127}},
                                         CycleCase{"ChangingSizes", 1, {240, 1, 4096, 129, 64, 512, 3}},
                                         CycleCase{"Interleaved", 2, {240, 7, 512, 100}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BranchDelayState, AClearStartsFromSilenceAndANonFiniteSamplePassesOnce) {
    constexpr uint32_t kLength = 128;
    Surround3DBranchDelay delay;
    delay.prepare(1, kLength);
    au::BufferListStorage storage;
    storage.allocate(au::StreamDescription::float32(48000, 1), 4096);
    // Feeds one cycle of a constant and returns a copy of the output, since the next cycle writes
    // to the same storage.
    auto cycle = [&](uint32_t frames, float value) {
        au::BufferList& list = storage.prepare(frames);
        std::fill_n(list.floats(0), frames, value);
        delay.process(list);
        return std::vector<float>(list.floats(0), list.floats(0) + frames);
    };
    // Fills the whole history with ones, so that a clear that did nothing would show in the next
    // output.
    cycle(240, 1.0f);
    delay.requestClear();
    // A cycle of exactly the delay's length brings out the whole history: zeros if the clear was
    // applied before the samples moved. It leaves 128 samples of 0.5 behind.
    for (float x : cycle(kLength, 0.5f)) {
        ASSERT_EQ(x, 0.0f) << "nothing from before the clear";
    }
    // The first sample after the silence is the first one fed after the clear, so the clear did
    // not change the delay's length.
    EXPECT_EQ(cycle(1, 0.5f)[0], 0.5f);

    au::BufferList& list = storage.prepare(240);
    std::fill_n(list.floats(0), 240, 0.25f);
    // Of 240 samples the last 128, from index 112 on, stay in the history. Index 200 is among
    // them, so the NaN must not appear in this cycle's output.
    list.floats(0)[200] = std::numeric_limits<float>::quiet_NaN();
    delay.process(list);
    auto finite = [](const float* x, size_t n) {
        return std::all_of(x, x + n, [](float v) { return std::isfinite(v); });
    };
    EXPECT_TRUE(finite(list.floats(0), 240));
    std::vector<float> out = cycle(240, 0.25f);
    const auto nonFinite = std::count_if(out.begin(), out.end(), [](float x) { return !std::isfinite(x); });
    EXPECT_EQ(nonFinite, 1);
    // The NaN comes out 128 samples after it went in: 200 + 128 - 240 = index 88 of the following
    // cycle.
    EXPECT_TRUE(std::isnan(out[200 + kLength - 240]));
    // The delay moves samples without arithmetic, so nothing of the NaN remains once it has left
    // the ring.
    out = cycle(240, 0.25f);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.25f; }));
}

TEST(BranchDelayState, WithoutLengthOrPastItsBuffersSamplesPassUntouched) {
    au::BufferListStorage storage;
    storage.allocate(au::StreamDescription::float32(48000, 3), 4096);
    au::BufferList& list = storage.prepare(64);
    for (uint32_t b = 0; b < 3; ++b) {
        std::iota(list.floats(b), list.floats(b) + 64, 1.0f);
    }
    Surround3DBranchDelay none;
    // With a length of 0 this delay must leave the ramp alone; the checks below, made after the
    // second delay, would also fail if it had changed anything.
    none.prepare(3, 0);
    none.process(list);
    Surround3DBranchDelay two;
    two.prepare(2, 16);
    two.process(list);
    // 64 samples through a delay of 16: indices 0 to 15 are silence, and the ramp's first value,
    // 1, lands on index 16.
    EXPECT_EQ(list.floats(0)[16], 1.0f);
    EXPECT_EQ(list.floats(1)[15], 0.0f);
    EXPECT_EQ(list.floats(2)[0], 1.0f) << "the third buffer has no history and passes";
    EXPECT_EQ(list.floats(2)[63], 64.0f);
}

} // namespace
