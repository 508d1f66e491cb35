// The band analyser: how its three factors move for silence, loud bass, loud treble and loud mids in both rule
// sets, where they stop, and when a block is analysed at all.

#include "engine/effects/BassTreble.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    const std::vector<float> silence(5000, 0.0f);
    analyser.addSamples(silence.data(), 5000);
    EXPECT_EQ(analyser.samples().size(), 2648u) << "a call beyond the capacity is taken without growing";
    EXPECT_EQ(analyser.fed(), 5000);
    EXPECT_EQ(analyser.fill, 5000 - 2 * kN);
}

// Blocks start at every kN-th sample fed whatever the calls' sizes, so every size of call analyses the same blocks
// to the same factors, and each change is recorded at the sample where its block ended.
TEST(BassTreble, AnyCallSizeAnalysesTheSameBlocksAtTheSameSamples) {
    std::vector<float> signal(size_t(kN) * 12);
    for (size_t n = 0; n < signal.size(); ++n) {
        // Loud bass that fades: the bass factor falls, then climbs back.
        const double envelope = n < signal.size() / 2 ? 1.0 : 0.0;
        signal[n] = static_cast<float>(envelope * std::sin(2 * M_PI * 3.0 * double(n) / kN));
    }
    auto run = [&](int call) {
        BassTreble analyser(512);
        for (size_t at = 0; at < signal.size(); at += size_t(call)) {
            const auto count = static_cast<int32_t>(std::min<size_t>(size_t(call), signal.size() - at));
            analyser.addSamples(signal.data() + at, count);
        }
        return analyser;
    };
    const BassTreble reference = run(512);
    ASSERT_EQ(reference.changeCount(), 12);
    EXPECT_LT(reference.change(5).bass, 1.0f) << "the loud half lowers the bass factor";
    for (const int call : {220, 960, 1024, 2048, 4096}) {
        const BassTreble other = run(call);
        ASSERT_EQ(other.changeCount(), reference.changeCount()) << call;
        for (int64_t i = 0; i < other.changeCount(); ++i) {
            EXPECT_EQ(other.change(i).position, (i + 1) * kN) << call;
            EXPECT_EQ(other.change(i).bass, reference.change(i).bass) << call << " block " << i;
            EXPECT_EQ(other.change(i).treble, reference.change(i).treble) << call << " block " << i;
        }
    }
}

} // namespace
