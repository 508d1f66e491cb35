// The 3D surround effect's gain laws: the woofer and tweeter gains with their worked values, floors, caps and
// factors, the woofer's fade-in, and the fixed feed factors by layout and content.

#include "engine/effects/Surround3DLaws.h"

#include <gtest/gtest.h>

namespace {

using namespace surround3d;

struct WooferCase {
    const char* name;
    WooferInputs in;
    float gain;
};

// Builds the inputs with the arguments in the table's order. The fade-in keeps its default of 1,
// so the table shows finished gains.
WooferInputs woofer(float bassFactor, float q, bool reduceBass, float fullBass, float level = 1, bool tap = false,
                    bool two = true, float on = 1) {
    WooferInputs in;
    in.fullBassValue = fullBass;
    in.bassFactor = bassFactor;
    in.intensity = q;
    in.reduceBass = reduceBass;
    in.level = level;
    in.tapCapture = tap;
    in.twoChannelLayout = two;
    in.wooferOn = on;
    return in;
}

class WooferLaw : public testing::TestWithParam<WooferCase> {};

TEST_P(WooferLaw, GivesTheWorkedGain) {
    // Compares within a few units in the last place, since the expected values are rounded
    // decimals.
    EXPECT_FLOAT_EQ(wooferGain(GetParam().in), GetParam().gain);
}

// CreationDefaults is 1.9478668 x 0.41. HalfBassFactor gives 0.6466667 x 1.22 + 0.37 = 1.1589,
// just above the floor, then x 0.41. Both capped cases start from 2.32 x 1.82 + 5 = 9.22, cut to
// 5: level 0.5 makes 2.5, the tap factor 2.0. The tap case also sets the two-channel layout, which
// shows that its factor is not applied on top.
INSTANTIATE_TEST_SUITE_P(
    Table, WooferLaw,
    testing::Values(WooferCase{"CreationDefaults", woofer(1, 1, true, 0.9733334f), 0.7986254f},
                    WooferCase{"HalfBassFactor", woofer(0.5f, 1, true, 0.9733334f), 0.4751627f},
                    // 0.32 x 1.82 = 0.5824 is raised to the floor 1.1.
                    WooferCase{"FloorBeforeFactors", woofer(1, 0, false, 0), static_cast<float>(1.1f * 0.41)},
                    WooferCase{"CapTimesLevel", woofer(1, 5, false, 2, 0.5f, false, false), 2.5f},
                    WooferCase{"TapFactorInEveryLayout", woofer(1, 5, false, 2, 1, true, true), 2.0f},
                    WooferCase{"MultichannelHasNoLayoutFactor", woofer(1, 1, true, 0.9733334f, 1, false, false),
                               1.9478668f},
                    WooferCase{"WooferOff", woofer(1, 1, true, 0.9733334f, 1, false, true, 0), 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// The fields are filled by position in the table below, so their order matters: the neighbouring
// floats and flags would swap without a compile error.
struct TweeterCase {
    const char* name;
    float treble;
    float q;
    bool reduce;
    float on;
    float level;
    bool tap;
    bool two;
    float gain;
};

class TweeterLaw : public testing::TestWithParam<TweeterCase> {};

TEST_P(TweeterLaw, GivesItsGain) {
    const TweeterCase& c = GetParam();
    TweeterInputs in;
    in.trebleFactor = c.treble;
    in.intensity = c.q;
    in.reduceTreble = c.reduce;
    in.tweeterOn = c.on;
    in.level = c.level;
    in.tapCapture = c.tap;
    in.twoChannelLayout = c.two;
    EXPECT_FLOAT_EQ(tweeterGain(in), c.gain);
}

// The raw gain is the treble factor times 2.8, or 1.82 when reduced, plus the intensity. 0.6 x
// 1.82 = 1.092 is raised to 1.31; 2.8 + 3 = 5.8 is cut to 4.82 and halved by the level to 2.41.
// Off multiplies by 0 and must stay 0 instead of being raised to the floor.
INSTANTIATE_TEST_SUITE_P(
    Table, TweeterLaw,
    testing::Values(TweeterCase{"Plain", 1, 0, false, 1, 1, false, false, 2.8f},
                    TweeterCase{"ReducedAndRaisedToTheFloor", 0.6f, 0, true, 1, 1, false, false, 1.31f},
                    TweeterCase{"CapTimesLevel", 1, 3, false, 1, 0.5f, false, false, 2.41f},
                    TweeterCase{"TwoChannelFactor", 1, 1, false, 1, 1, false, true, static_cast<float>(3.8 * 0.41)},
                    TweeterCase{"TapFactor", 1, 1, false, 1, 1, true, true, static_cast<float>(3.8f * 0.4)},
                    TweeterCase{"Off", 1, 1, false, 0, 1, false, true, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurroundLaws, TheWooferFadesInOverOneHundredCycles) {
    float fade = 0;
    int cycles = 0;
    // The limit of 1000 ends the loop should the fade ever stop rising, and the count check then
    // fails.
    while (fade < 1 && cycles < 1000) {
        fade = nextFadeIn(fade);
        ++cycles;
    }
    // 0.01 has no exact binary form, so the rounded sums may reach 1 a cycle early or late.
    EXPECT_NEAR(cycles, 100, 1);
    EXPECT_EQ(nextFadeIn(fade), fade) << "it stays once complete";
    WooferInputs silent = woofer(1, 1, true, 0.9733334f);
    // A fade of 0 makes the raw gain 0, which must skip the floor of 1.1.
    silent.fadeIn = 0;
    EXPECT_EQ(wooferGain(silent), 0.0f) << "right after a connection the woofer is silent";
}

// `bus` is passed to all three feed functions but means something else in each: front or surround,
// left or right, woofer or tweeter.
struct FeedCase {
    const char* name;
    Layout layout;
    Content content;
    uint32_t bus;
    float speaker;
    float side;
    float crossover;
};

class FeedFactors : public testing::TestWithParam<FeedCase> {};

TEST_P(FeedFactors, FollowLayoutAndContent) {
    const FeedCase& c = GetParam();
    EXPECT_FLOAT_EQ(speakerFeedFactor(c.layout, c.content, c.bus), c.speaker);
    // Side feeds are checked for 7.1 alone; the 0 in the `side` column of the other rows is never
    // compared.
    if (c.layout == Layout::SevenOne) {
        EXPECT_FLOAT_EQ(sideFeedFactor(c.content, c.bus), c.side);
    }
    EXPECT_FLOAT_EQ(crossoverFeedFactor(c.layout, c.content, c.bus), c.crossover);
}

// Stereo content in 5.1 silences the surround speakers while the tweeter's input keeps 0.64.
// Surround content in 7.1 does the reverse on bus 1: the speakers get 0.64 and the tweeter's input
// 0. Single-channel content in 5.1 is expected to take 0.64 like surround, not the 0.55 of stereo.
INSTANTIATE_TEST_SUITE_P(
    Table, FeedFactors,
    testing::Values(FeedCase{"TwoChannel", Layout::TwoChannel, Content::Stereo, 1, 0.41f, 0, 0.64f},
                    FeedCase{"FiveOneStereoFront", Layout::FiveOne, Content::Stereo, 0, 0.55f, 0, 0.64f},
                    FeedCase{"FiveOneStereoSurroundSilent", Layout::FiveOne, Content::Stereo, 1, 0.0f, 0, 0.64f},
                    FeedCase{"FiveOneSurround", Layout::FiveOne, Content::Surround, 1, 0.64f, 0, 0.64f},
                    FeedCase{"FiveOneSingle", Layout::FiveOne, Content::Single, 0, 0.64f, 0, 0.64f},
                    FeedCase{"SevenOneSurroundLeft", Layout::SevenOne, Content::Surround, 0, 0.64f, 0.4f, 0.64f},
                    FeedCase{"SevenOneSurroundTweeterSilent", Layout::SevenOne, Content::Surround, 1, 0.64f, 0.4f,
                             0.0f},
                    FeedCase{"SevenOneStereoLeft", Layout::SevenOne, Content::Stereo, 0, 0.55f, 0.2f, 0.55f},
                    FeedCase{"SevenOneStereoRight", Layout::SevenOne, Content::Stereo, 1, 0.55f, 0.25f, 0.55f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurroundLaws, ModesAndChannelModesNameContentAndLayout) {
    EXPECT_EQ(contentOfMode(1), Content::Single);
    EXPECT_EQ(contentOfMode(2), Content::Stereo);
    // These modes have no branch of their own; they reach Surround as the fallback of
    // contentOfMode.
    for (uint64_t mode : {0u, 3u, 4u}) {
        EXPECT_EQ(contentOfMode(mode), Content::Surround) << mode;
    }
    EXPECT_EQ(layoutOfChannelMode(1), Layout::TwoChannel);
    EXPECT_EQ(layoutOfChannelMode(2), Layout::FiveOne);
    // 0 and 3 both reach the fallback of layoutOfChannelMode, which is 7.1 for every value but 1
    // and 2.
    EXPECT_EQ(layoutOfChannelMode(0), Layout::SevenOne) << "one channel plays through the 7.1 network";
    EXPECT_EQ(layoutOfChannelMode(3), Layout::SevenOne);
}

} // namespace
