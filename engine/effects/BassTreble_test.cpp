// The band analyser: how its three factors move for silence, loud bass, loud treble and loud mids in both rule
// sets, where they stop, and when a block is analysed at all.

#include "engine/effects/BassTreble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kN = BassTreble::kFFTSize;

// A block of cosines centred on FFT bins, each of the given amplitude.
std::vector<float> binTones(int firstBin, int bins, float amplitude) {
    std::vector<float> block(kN, 0.0f);
    for (int b = firstBin; b < firstBin + bins; ++b) {
        for (int n = 0; n < kN; ++n) {
            block[size_t(n)] += amplitude * static_cast<float>(std::cos(2 * M_PI * b * n / kN));
        }
    }
    return block;
}

void analyseTimes(BassTreble& analyser, const std::vector<float>& block, int times) {
    for (int i = 0; i < times; ++i) {
        analyser.addSamples(block.data(), kN);
    }
}

struct SilenceCase {
    const char* name;
    bool soft;
    float bassStep;
};

class SilenceRaises : public testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceRaises, BassAndTrebleByTheirStepsAndNoFurtherThanOne) {
    BassTreble analyser(kN);
    analyser.setSoftMode(GetParam().soft);
    analyser.bassFactor = 0.5f;
    analyser.trebleFactor = 0.7f;
    const std::vector<float> silence(kN, 0.0f);
    analyseTimes(analyser, silence, 1);
    EXPECT_NEAR(analyser.bassFactor, 0.5f + GetParam().bassStep, 1e-6);
    EXPECT_NEAR(analyser.trebleFactor, 0.701f, 1e-6);
    analyseTimes(analyser, silence, 1000);
    EXPECT_EQ(analyser.bassFactor, 1.0f);
    EXPECT_EQ(analyser.trebleFactor, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, SilenceRaises,
                         testing::Values(SilenceCase{"Normal", false, 0.001f}, SilenceCase{"Soft", true, 0.01f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FloorCase {
    const char* name;
    bool soft;
    int firstBin;
    int bins;
    float amplitude;
    float BassTreble::*factor;
    float floor;
};

class LoudContent : public testing::TestWithParam<FloorCase> {};

TEST_P(LoudContent, DrivesItsFactorDownToTheFloorAndNoLower) {
    const FloorCase& c = GetParam();
    BassTreble analyser(kN);
    analyser.setSoftMode(c.soft);
    const std::vector<float> block = binTones(c.firstBin, c.bins, c.amplitude);
    analyseTimes(analyser, block, 1);
    EXPECT_LT(analyser.*c.factor, 1.0f) << "one loud block already lowers it";
    analyseTimes(analyser, block, 200);
    EXPECT_FLOAT_EQ(analyser.*c.factor, c.floor);
}

INSTANTIATE_TEST_SUITE_P(Table, LoudContent,
                         testing::Values(FloorCase{"NormalBass", false, 4, 1, 1.0f, &BassTreble::bassFactor, 0.5f},
                                         FloorCase{"SoftBass", true, 4, 1, 1.0f, &BassTreble::bassFactor, 0.15f},
                                         FloorCase{"NormalTreble", false, 640, 1, 1.0f, &BassTreble::trebleFactor,
                                                   0.6f},
                                         FloorCase{"SoftTreble", true, 640, 1, 1.0f, &BassTreble::trebleFactor, 0.6f},
                                         // The normal mid rule wants very loud mids: 68 bins at full scale.
                                         FloorCase{"NormalMid", false, 167, 68, 1.0f, &BassTreble::midFactor, 0.0f},
                                         FloorCase{"SoftMid", true, 200, 1, 0.5f, &BassTreble::midFactor, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BassTreble, BassOutsideTheSoftBandLeavesTheSoftBassFactorAlone) {
    // Bin 1 counts in the normal rule (bins 0-7) and not in the soft one (bins 3-7).
    BassTreble analyser(kN);
    analyser.setSoftMode(true);
    analyseTimes(analyser, binTones(1, 1, 1.0f), 5);
    EXPECT_EQ(analyser.bassFactor, 1.0f);
    analyser.setSoftMode(false);
    analyseTimes(analyser, binTones(1, 1, 1.0f), 1);
    EXPECT_LT(analyser.bassFactor, 1.0f);
}

TEST(BassTreble, MidChangedSettlesToNoAndComesBackWithLoudMids) {
    BassTreble analyser(kN);
    EXPECT_TRUE(analyser.midChanged);
    const std::vector<float> silence(kN, 0.0f);
    analyseTimes(analyser, silence, 1);
    EXPECT_FALSE(analyser.midChanged) << "settled at 1";
    EXPECT_EQ(analyser.midFactor, 1.0f);
    analyseTimes(analyser, binTones(167, 68, 1.0f), 1);
    EXPECT_TRUE(analyser.midChanged);
    EXPECT_LT(analyser.midFactor, 1.0f);
    // The way back takes steps of 0.002 and may overshoot by less than one; the next analysis sets exactly 1.
    analyseTimes(analyser, silence, 1);
    EXPECT_TRUE(analyser.midChanged);
    analyseTimes(analyser, silence, 600);
    EXPECT_EQ(analyser.midFactor, 1.0f);
    EXPECT_FALSE(analyser.midChanged);
}

TEST(BassTreble, CallsOf512AnalyseOnEveryFourthAndDisabledBlocksAreDropped) {
    BassTreble analyser(512);
    analyser.bassFactor = 0.5f;
    const std::vector<float> silence(512, 0.0f);
    for (int call = 1; call <= 8; ++call) {
        analyser.addSamples(silence.data(), 512);
        const float expected = call < 4 ? 0.5f : call < 8 ? 0.501f : 0.502f;
        EXPECT_NEAR(analyser.bassFactor, expected, 1e-6) << "call " << call;
        EXPECT_EQ(analyser.fill, (call % 4) * 512);
    }
    analyser.enabled = false;
    for (int call = 0; call < 4; ++call) {
        analyser.addSamples(silence.data(), 512);
    }
    EXPECT_NEAR(analyser.bassFactor, 0.502f, 1e-6);
    EXPECT_EQ(analyser.fill, 0) << "the full block was emptied without analysis";
}

TEST(BassTreble, ReserveGrowsOffTheRenderThreadAndRenderCallsNeverGrow) {
    BassTreble analyser(512);
    EXPECT_EQ(analyser.samples().size(), size_t(kN + 512));
    analyser.reserve(600);
    EXPECT_EQ(analyser.capacity, 600);
    EXPECT_EQ(analyser.samples().size(), 2648u);
    const std::vector<float> silence(1000, 0.0f);
    analyser.addSamples(silence.data(), 1000);
    EXPECT_EQ(analyser.samples().size(), 2648u) << "a call beyond the capacity is cut, not grown";
    EXPECT_EQ(analyser.fill, 600);
}

} // namespace
