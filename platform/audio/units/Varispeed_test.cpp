#include "platform/audio/units/Varispeed.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace au {
namespace {

using test::pcm;
using test::renderBus;
using test::TestSignal;

constexpr double kRate = 48000;
constexpr double kTone = 1000;

float sine(uint32_t, double frame) {
    return float(0.5 * std::sin(2 * std::numbers::pi * kTone * frame / kRate));
}

struct VarispeedTest : ::testing::Test {
    Varispeed varispeed;
    TestSignal signal{sine};
    void SetUp() override {
        ASSERT_EQ(varispeed.setStreamFormat(kScopeGlobal, 0, pcm(kRate, 2)), kNoErr);
        signal.feed(varispeed);
        ASSERT_EQ(varispeed.initialize(), kNoErr);
    }
    // Renders cycles of 512 frames, calling `beforeCycle` with the cycle number first; returns channel 1.
    template <typename F> std::vector<float> run(int cycles, F beforeCycle) {
        std::vector<float> all;
        for (int i = 0; i < cycles; ++i) {
            beforeCycle(i);
            const auto out = renderBus(varispeed, 0, 512, 512.0 * i);
            all.insert(all.end(), out[1].begin(), out[1].end());
        }
        return all;
    }
};

TEST_F(VarispeedTest, RateScalesTheSignalsLengthByItsInverse) {
    for (float rate : {0.8f, 1.25f}) {
        ASSERT_EQ(varispeed.reset(), kNoErr);
        const uint64_t consumedBefore = signal.totalFrames;
        varispeed.setParameter(Varispeed::kParamPlaybackRate, kScopeGlobal, 0, rate);
        std::vector<float> out = run(100, [](int) {});
        out.erase(out.begin(), out.begin() + 4096);
        // Played r times as fast: the tone rises by r, and r input frames go into every output frame.
        EXPECT_NEAR(test::measureFrequency(out, kRate), kTone * rate, kTone * rate * 0.001) << rate;
        EXPECT_NEAR(test::measureSineAmplitude(out), 0.5, 0.01) << rate;
        const double consumed = double(signal.totalFrames - consumedBefore);
        EXPECT_NEAR(consumed / (100 * 512), rate, 0.05) << rate;
    }
}

TEST_F(VarispeedTest, RateChangesEveryCycleWithoutDiscontinuities) {
    std::vector<float> out = run(200, [&](int cycle) {
        const float rate = cycle % 2 ? 1.002f : 0.998f;
        varispeed.setParameter(Varispeed::kParamPlaybackRate, kScopeGlobal, 0, rate);
    });
    out.erase(out.begin(), out.begin() + 4096);
    // A 0.5 sine at 1 kHz moves at most 2 pi f / fs x 0.5 between samples; a click would jump far beyond that.
    const double slope = 2 * std::numbers::pi * kTone / kRate * 0.5;
    EXPECT_LT(test::largestStep(out), slope * 1.05);
    EXPECT_NEAR(test::measureFrequency(out, kRate), kTone, 1.0);
}

// A provider behind the varispeed reads a ring buffer at the sample times it is asked for, so the unit must ask
// every cycle for about rate x frames, not in bursts.
TEST_F(VarispeedTest, PullsItsInputInStepWithTheRate) {
    varispeed.setParameter(Varispeed::kParamPlaybackRate, kScopeGlobal, 0, 1.5f);
    const uint64_t before = signal.totalFrames;
    std::vector<uint32_t> perCycle;
    run(10, [&](int) { perCycle.push_back(signal.lastFrames); });
    perCycle.push_back(signal.lastFrames);
    for (size_t i = 2; i < perCycle.size(); ++i) {
        EXPECT_NEAR(perCycle[i], 768.0, 1.0) << "cycle " << i;
    }
    EXPECT_NEAR(double(signal.totalFrames - before), 7680.0, 2.0);
}

TEST(Varispeed, KeepsTheChannelCount) {
    Varispeed varispeed;
    ASSERT_EQ(varispeed.setStreamFormat(kScopeInput, 0, pcm(44100, 6)), kNoErr);
    EXPECT_EQ(varispeed.streamFormat(kScopeOutput, 0).channelsPerFrame, 6u);
    ASSERT_EQ(varispeed.setStreamFormat(kScopeOutput, 0, pcm(44100, 2)), kNoErr);
    EXPECT_EQ(varispeed.initialize(), kErrFormatNotSupported);
}

} // namespace
} // namespace au
