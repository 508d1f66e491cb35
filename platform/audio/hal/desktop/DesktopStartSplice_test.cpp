#include "platform/audio/hal/desktop/DesktopStartSplice.h"

#include "platform/audio/hal/testsupport/StereoNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hal {
namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kFragment = 120;


// One stream on the sink, as the bridge's connection sees it: the sink's mix (the stream at `gain`, plus `other`
// when given) fragment by fragment, and the stream's own capture from its frame `missed` on, each capture fragment
// arriving `skew` frames of the mix after the mix's fragment of the same moment.
struct Sink {
    std::vector<float> stream;
    uint32_t missed = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    std::vector<float> other;
    int32_t skew = 0;
    // Silence in the mix before the stream, from before its announcement.
    uint32_t before = 1000;
    // The bridge knew of another stream on the sink.
    bool shared = false;
};

struct Outcome {
    std::vector<float> frames;
    uint32_t recovered = 0;
    bool placed = false;
    // The mix's frames from the capture's first fragment to the decision: how long the stream's start was held.
    uint64_t held = 0;
};

Outcome play(const Sink& run) {
    const auto frames = static_cast<uint32_t>(run.stream.size() / kChannels);
    const uint32_t tail = 2 * DesktopStartSplice::kReachFrames;
    DesktopMixHistory mix(96000, kChannels);
    mix.write(nullptr, run.before);
    DesktopStartSplice splice(kChannels, mix.written());
    if (run.shared) {
        splice.share();
    }
    auto mixed = [&](uint32_t f, uint32_t c) {
        const float own = f < frames ? run.stream[size_t(f) * kChannels + c] * (c == 0 ? run.gainLeft : run.gainRight)
                                     : 0.0f;
        return own + (size_t(f) * kChannels + c < run.other.size() ? run.other[size_t(f) * kChannels + c] : 0.0f);
    };
    uint32_t captured = run.missed;
    // What the stream's ring gets: the splice's frames once it settles, the capture's after them.
    std::vector<float> ring;
    uint64_t firstCapture = 0;
    uint64_t held = 0;
    for (uint32_t f = 0; f < frames + tail; f += kFragment) {
        std::vector<float> fragment(size_t(kFragment) * kChannels);
        for (uint32_t i = 0; i < kFragment; ++i) {
            for (uint32_t c = 0; c < kChannels; ++c) {
                fragment[size_t(i) * kChannels + c] = mixed(f + i, c);
            }
        }
        mix.write(fragment.data(), kFragment);
        const int64_t due = int64_t(f) + kFragment - run.skew;
        while (captured < frames && int64_t(captured) + kFragment <= due) {
            const uint32_t count = std::min(kFragment, frames - captured);
            const float* from = run.stream.data() + size_t(captured) * kChannels;
            if (splice.settled()) {
                ring.insert(ring.end(), from, from + size_t(count) * kChannels);
            } else {
                firstCapture = captured == run.missed ? mix.written() : firstCapture;
                splice.captured(from, count, mix.written());
            }
            captured += count;
        }
        if (captured >= frames) {
            splice.end(mix.written());
        }
        if (!splice.settled() && splice.settle(mix)) {
            ring = splice.frames();
            held = mix.written() - firstCapture;
        }
    }
    EXPECT_TRUE(splice.settled()) << "decided within the reach after the stream";
    return {ring, splice.recoveredFrames(), splice.placed(), held};
}


TEST(DesktopStartSplice, TheStartTheCaptureMissedComesFromTheMixWithNeitherGapNorDouble) {
    struct Case {
        const char* what;
        uint32_t missed;
        float gainLeft;
        float gainRight;
        int32_t skew;
    };
    const Case cases[] = {
        {"a round trip's worth missed", 700, 1.0f, 1.0f, 0},
        {"a loaded machine's 150 ms missed", 7200, 1.0f, 1.0f, 0},
        {"the sink turned down, unevenly", 900, 0.3f, 0.6f, 0},
        {"the capture arriving ahead of the mix", 900, 1.0f, 1.0f, 300},
        {"the capture arriving behind the mix", 900, 1.0f, 1.0f, -300},
        {"the capture handed over in one burst, far after the mix", 900, 1.0f, 1.0f,
         int32_t(DesktopStartSplice::kReachFrames) + 1200},
        {"nothing missed", 0, 1.0f, 1.0f, 0},
    };
    const std::vector<float> stream = test::stereoNoise(24000, 7);
    for (const Case& c : cases) {
        Sink run;
        run.stream = stream;
        run.missed = c.missed;
        run.gainLeft = c.gainLeft;
        run.gainRight = c.gainRight;
        run.skew = c.skew;
        const Outcome out = play(run);
        EXPECT_EQ(out.recovered, c.missed) << c.what;
        EXPECT_LT(test::largestDifference(out.frames, stream), 1e-4f) << c.what;
        EXPECT_EQ(out.frames.size(), stream.size()) << c.what;
    }
}

// Another application's sound in the mix leaves the stream's own place unfound: its capture goes on alone rather
// than with the other's sound put before it.
TEST(DesktopStartSplice, AMixWithAnotherApplicationGivesNothingOfIt) {
    Sink run;
    run.stream = test::stereoNoise(24000, 7);
    run.missed = 900;
    run.other = test::stereoNoise(30000, 8);
    run.shared = true;
    const Outcome out = play(run);
    EXPECT_EQ(out.recovered, 0u);
    EXPECT_FALSE(out.placed);
    ASSERT_EQ(out.frames.size(), run.stream.size() - size_t(run.missed) * kChannels);
    EXPECT_EQ(out.frames.front(), run.stream[size_t(run.missed) * kChannels]);
    EXPECT_LE(out.held, DesktopStartSplice::kSharedReachFrames + DesktopStartSplice::kWindowFrames + 2 * kFragment)
        << "the start is not held back long for a match that cannot come";
}

// A sound over before its capture was connected: the capture hears only the silence after it, and the sound is the
// mix's since the announcement, when the stream was alone on the sink; with another stream there, nothing is taken.
TEST(DesktopStartSplice, ASoundOverBeforeItsCaptureComesWholeFromTheMixOnlyWhenAlone) {
    std::vector<float> beep = test::stereoNoise(2400, 9);
    beep.resize(beep.size() + 9600 * kChannels, 0.0f);
    for (const bool alone : {true, false}) {
        DesktopMixHistory mix(96000, kChannels);
        mix.write(nullptr, 500);
        DesktopStartSplice splice(kChannels, mix.written());
        if (!alone) {
            splice.share();
        }
        mix.write(beep.data(), 3000);
        splice.captured(beep.data() + 3000 * kChannels, kFragment, mix.written());
        splice.end(mix.written());
        while (!splice.settle(mix)) {
            mix.write(nullptr, kFragment);
        }
        if (alone) {
            EXPECT_EQ(splice.recoveredFrames(), 2400u) << "the sound, not the silence after it";
            EXPECT_LT(test::largestDifference(splice.frames(), std::vector<float>(beep.begin(), beep.begin() + 4800)),
                      1e-6f);
        } else {
            EXPECT_EQ(splice.recoveredFrames(), 0u);
        }
    }
}

} // namespace
} // namespace hal
