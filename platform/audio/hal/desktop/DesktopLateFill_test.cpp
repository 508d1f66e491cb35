#include "platform/audio/hal/desktop/DesktopLateFill.h"

#include "platform/audio/hal/testsupport/StereoNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hal {
namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kFragment = 256;
// Where the stream's first frame lies in the mix.
constexpr uint64_t kAt = 1000;

// One stream alone on the sink: the mix comes a fragment at a time, the stream's capture in bursts of `burst`
// fragments, each `lag` fragments after the mix had them. What is handed on (the mix's fill, then the capture less
// what it gave twice) is returned.
struct SinkRun {
    std::vector<float> stream;
    float gain = 1.0f;
    // From this frame of the stream on, the mix plays it at `laterGain` (the user turned it down).
    uint32_t gainChangesAt = UINT32_MAX;
    float laterGain = 1.0f;
    uint32_t burst = 13;
    uint32_t lag = 13;
    bool alone = true;
    // The most frames one fill may hand on.
    uint32_t room = 48000;
    // The capture loses this many frames at its frame `lostAt` (its place in the mix is wrong after).
    uint32_t lostAt = UINT32_MAX;
    uint32_t lost = 0;
};

struct Outcome {
    std::vector<float> handedOn;
    uint64_t filled = 0;
    bool trusted = true;
};

Outcome play(const SinkRun& run) {
    const auto frames = static_cast<uint32_t>(run.stream.size() / kChannels);
    DesktopMixHistory mix(96000, kChannels);
    mix.write(nullptr, uint32_t(kAt));
    DesktopLateFill fill(kChannels, kAt, std::vector<float>(kChannels, run.gain), 0);
    Outcome out;
    std::vector<float> given(size_t(run.room) * kChannels);
    uint32_t captured = 0;
    for (uint32_t f = 0; f < frames + (run.lag + run.burst) * kFragment; f += kFragment) {
        std::vector<float> fragment(size_t(kFragment) * kChannels, 0.0f);
        for (uint32_t i = 0; i < kFragment && f + i < frames; ++i) {
            const float gain = f + i >= run.gainChangesAt ? run.laterGain : run.gain;
            for (uint32_t c = 0; c < kChannels; ++c) {
                fragment[size_t(i) * kChannels + c] = run.stream[size_t(f + i) * kChannels + c] * gain;
            }
        }
        mix.write(fragment.data(), kFragment);
        const uint32_t mixed = f + kFragment;
        // A burst comes once the mix is `lag` fragments past its end.
        while (captured < frames && mixed >= captured + (run.burst + run.lag) * kFragment) {
            for (uint32_t b = 0; b < run.burst && captured < frames; ++b) {
                uint32_t count = std::min(kFragment, frames - captured);
                uint32_t from = captured;
                if (run.lost > 0 && captured <= run.lostAt && run.lostAt < captured + count) {
                    from += run.lost;
                }
                count = std::min(count, frames - std::min(frames, from));
                const float* samples = run.stream.data() + size_t(from) * kChannels;
                const uint32_t drop = fill.captured(samples, count, mix, run.alone);
                out.handedOn.insert(out.handedOn.end(), samples + size_t(drop) * kChannels,
                                    samples + size_t(count) * kChannels);
                captured = from + count;
            }
        }
        // The server tells of the stream's end, and the filling ends with it.
        if (const uint32_t n = mixed <= frames ? fill.fill(mix, run.alone, given.data(), run.room) : 0; n > 0) {
            out.handedOn.insert(out.handedOn.end(), given.begin(), given.begin() + std::ptrdiff_t(n) * kChannels);
            out.filled += n;
        }
    }
    out.trusted = fill.trusted();
    return out;
}

// A capture the server hands over 13 fragments late, 13 at a time, is heard on time from the mix and once only, the
// sink's volume undone; beside another stream the mix is not the stream's, and nothing is taken from it.
TEST(DesktopLateFill, ACaptureHeldBackIsHeardFromTheMixOnceAndOnTime) {
    struct Case {
        const char* what;
        float gain;
        bool alone;
        uint32_t room;
    };
    const Case cases[] = {
        {"alone", 1.0f, true, 48000},
        {"alone, the sink at half", 0.5f, true, 48000},
        // Less room than the capture is late: the rest comes with the next fragments, still once.
        {"alone, a little room at a time", 1.0f, true, 100},
        {"beside another stream", 1.0f, false, 48000},
    };
    const std::vector<float> stream = test::stereoNoise(48000, 3);
    for (const Case& c : cases) {
        SinkRun run;
        run.stream = stream;
        run.gain = c.gain;
        run.alone = c.alone;
        run.room = c.room;
        const Outcome out = play(run);
        EXPECT_EQ(out.handedOn.size(), stream.size()) << c.what << ": every frame once";
        EXPECT_LT(test::largestDifference(out.handedOn, stream), 1e-5f) << c.what;
        if (c.alone) {
            EXPECT_GT(out.filled, 0u) << c.what;
        } else {
            EXPECT_EQ(out.filled, 0u) << c.what;
        }
    }
}

// The user turns the stream down while it plays: what the mix gives after is undone with the new gain.
TEST(DesktopLateFill, AVolumeChangeIsFollowed) {
    SinkRun run;
    run.stream = test::stereoNoise(48000, 4);
    run.gainChangesAt = 12000;
    run.laterGain = 0.25f;
    const Outcome out = play(run);
    EXPECT_TRUE(out.trusted);
    ASSERT_EQ(out.handedOn.size(), run.stream.size());
    // The fills right after the change still undo the old gain, until a stretch of the capture shows the new one.
    const std::vector<float> heardTail(out.handedOn.end() - 12000 * kChannels, out.handedOn.end());
    const std::vector<float> streamTail(run.stream.end() - 12000 * kChannels, run.stream.end());
    EXPECT_LT(test::largestDifference(heardTail, streamTail), 1e-5f);
}

// Frames lost on the way put the capture out of its place: stretches that do not match end the filling.
TEST(DesktopLateFill, ACaptureOutOfItsPlaceStopsTheFilling) {
    SinkRun run;
    run.stream = test::stereoNoise(48000, 5);
    run.lostAt = 6000;
    run.lost = 100;
    const Outcome out = play(run);
    EXPECT_FALSE(out.trusted);
    const uint64_t filledBefore = out.filled;
    EXPECT_GT(filledBefore, 0u) << "the mix gave frames while the capture was in its place";
}

} // namespace
} // namespace hal
