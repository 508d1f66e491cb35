/*
 * Checks the fold-down matrix against a table of layouts, then the mixing and the translation of
 * labels. Each Case names a source, an output and the gains expected between their labels; the
 * parameterised test builds the fold and compares every source and output pair, so a stray gain
 * fails as surely as a missing one. Two plain tests follow: one runs samples through apply() and
 * probes isIdentity(), the other feeds layouts to labelsOf() and defaultLabels().
 */
#include "platform/media/ChannelFoldDown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace media {
namespace {

using namespace au;

// Short names keep the table below readable; they are the same label values the code under test
// uses.
constexpr uint32_t L = kChannelLabelLeft, R = kChannelLabelRight, C = kChannelLabelCenter, LFE = kChannelLabelLFEScreen,
                   Ls = kChannelLabelLeftSurround, Rs = kChannelLabelRightSurround, Cs = kChannelLabelCenterSurround,
                   Lss = kChannelLabelLeftSideSurround, Rss = kChannelLabelRightSideSurround;

// Channel order counts here, since the label tests compare whole vectors: k51, k61 and k71 must
// list their channels just as defaultLabels() does. These objects also have to stay above kCases,
// which copies them while the file's globals are initialised in order of definition.
const std::vector<uint32_t> kMono{C}, kStereo{L, R}, k30{L, R, C}, k40{L, R, C, Cs}, kQuad{L, R, Ls, Rs},
    k50{L, R, C, Ls, Rs}, k51{L, R, C, LFE, Ls, Rs}, k61{L, R, C, LFE, Cs, Ls, Rs}, k71{L, R, C, LFE, Ls, Rs, Lss, Rss};

// -3 dB and -6 dB as gains.
const double kHalfPower = std::sqrt(0.5);
// Two -3 dB folds in a row: 0.7071 x 0.7071 = 0.5, as for a centre surround that reaches left by
// way of left surround.
const double kQuarterPower = 0.5;

// An aggregate, so the table can fill it in field order and leave off the last one.
struct Case {
    std::string name;
    std::vector<uint32_t> from;
    std::vector<uint32_t> to;
    // (source label, output label) → gain; every pair not named carries nothing.
    std::map<std::pair<uint32_t, uint32_t>, double> heard;
    // Cases that give no value expect a folded LFE to be silent.
    float lfeGain = 0.0f;
};

// The fronts straight through and the usual folds onto a stereo output.
std::map<std::pair<uint32_t, uint32_t>, double> onStereo(std::map<std::pair<uint32_t, uint32_t>, double> more) {
    // The map is taken by value, so adding the two fronts touches only this copy. An entry for the
    // same pair in the argument would be overwritten.
    more[{L, L}] = 1;
    more[{R, R}] = 1;
    return more;
}

// Gains are written by label and not by index, which needs labels to be unique within a layout. To
// add a layout, list each pair that carries sound; a forgotten pair is expected to be 0 and fails
// if the fold gives it a gain.
const Case kCases[] = {
    {"MonoOnStereoAtFullLevelOnEachSide", kMono, kStereo, {{{C, L}, 1}, {{C, R}, 1}}},
    {"StereoOnStereo", kStereo, kStereo, onStereo({})},
    {"ThreeOhOnStereo", k30, kStereo, onStereo({{{C, L}, kHalfPower}, {{C, R}, kHalfPower}})},
    {"FourOhOnStereo", k40, kStereo,
     onStereo({{{C, L}, kHalfPower}, {{C, R}, kHalfPower}, {{Cs, L}, kQuarterPower}, {{Cs, R}, kQuarterPower}})},
    {"QuadOnStereo", kQuad, kStereo, onStereo({{{Ls, L}, kHalfPower}, {{Rs, R}, kHalfPower}})},
    {"FiveOhOnStereo", k50, kStereo,
     onStereo({{{C, L}, kHalfPower}, {{C, R}, kHalfPower}, {{Ls, L}, kHalfPower}, {{Rs, R}, kHalfPower}})},
    {"FiveOneOnStereoLeavesTheLfeOut", k51, kStereo,
     onStereo({{{C, L}, kHalfPower}, {{C, R}, kHalfPower}, {{Ls, L}, kHalfPower}, {{Rs, R}, kHalfPower}})},
    {"FiveOneOnStereoWithTheLfe", k51, kStereo,
     onStereo({{{C, L}, kHalfPower},
               {{C, R}, kHalfPower},
               {{Ls, L}, kHalfPower},
               {{Rs, R}, kHalfPower},
               {{LFE, L}, kHalfPower},
               {{LFE, R}, kHalfPower}}),
     1.0f},
    {"SixOneOnStereo", k61, kStereo,
     onStereo({{{C, L}, kHalfPower},
               {{C, R}, kHalfPower},
               {{Ls, L}, kHalfPower},
               {{Rs, R}, kHalfPower},
               {{Cs, L}, kQuarterPower},
               {{Cs, R}, kQuarterPower}})},
    {"SevenOneOnStereo", k71, kStereo,
     onStereo({{{C, L}, kHalfPower},
               {{C, R}, kHalfPower},
               {{Ls, L}, kHalfPower},
               {{Rs, R}, kHalfPower},
               {{Lss, L}, kHalfPower},
               {{Rss, R}, kHalfPower}})},
    {"MonoOnFiveOne", kMono, k51, {{{C, C}, 1}}},
    {"StereoOnFiveOne", kStereo, k51, {{{L, L}, 1}, {{R, R}, 1}}},
    {"SixOneOnFiveOne",
     k61,
     k51,
     {{{L, L}, 1},
      {{R, R}, 1},
      {{C, C}, 1},
      {{LFE, LFE}, 1},
      {{Ls, Ls}, 1},
      {{Rs, Rs}, 1},
      {{Cs, Ls}, kHalfPower},
      {{Cs, Rs}, kHalfPower}}},
    {"SevenOneOnFiveOneJoinsTheSidesToTheSurrounds",
     k71,
     k51,
     {{{L, L}, 1},
      {{R, R}, 1},
      {{C, C}, 1},
      {{LFE, LFE}, 1},
      {{Ls, Ls}, 1},
      {{Rs, Rs}, 1},
      {{Lss, Ls}, kHalfPower},
      {{Rss, Rs}, kHalfPower}}},
    {"SevenOneOnSevenOne",
     k71,
     k71,
     {{{L, L}, 1},
      {{R, R}, 1},
      {{C, C}, 1},
      {{LFE, LFE}, 1},
      {{Ls, Ls}, 1},
      {{Rs, Rs}, 1},
      {{Lss, Lss}, 1},
      {{Rss, Rss}, 1}}},
    {"FiveOneOnSevenOne",
     k51,
     k71,
     {{{L, L}, 1}, {{R, R}, 1}, {{C, C}, 1}, {{LFE, LFE}, 1}, {{Ls, Ls}, 1}, {{Rs, Rs}, 1}}},
    {"StereoOnMono", kStereo, kMono, {{{L, C}, kHalfPower}, {{R, C}, kHalfPower}}},
    {"FiveOneOnMono",
     k51,
     kMono,
     {{{L, C}, kHalfPower}, {{R, C}, kHalfPower}, {{C, C}, 1}, {{Ls, C}, kQuarterPower}, {{Rs, C}, kQuarterPower}}},
};

// Empty, but needed: TEST_P takes its parameter type from this fixture.
class ChannelFoldDownTable : public testing::TestWithParam<Case> {};

TEST_P(ChannelFoldDownTable, EveryChannelReachesTheOutputsTheMatrixNamesAndNoOther) {
    const Case& c = GetParam();
    const ChannelFoldDown fold(c.from, c.to, c.lfeGain);
    // Asserted first, because gain() answers 0 outside the matrix and a wrong size could pass for
    // silence.
    ASSERT_EQ(fold.inputs(), c.from.size());
    ASSERT_EQ(fold.outputs(), c.to.size());
    for (uint32_t i = 0; i < c.from.size(); ++i) {
        for (uint32_t o = 0; o < c.to.size(); ++o) {
            // The key is source first, then output, while gain() takes the output first.
            const auto it = c.heard.find({c.from[i], c.to[o]});
            const double expected = it == c.heard.end() ? 0.0 : it->second;
            // The tolerance covers the difference between the float constant in the code and the
            // double square root here.
            EXPECT_NEAR(fold.gain(o, i), expected, 1e-6) << "source channel " << i << " (label " << c.from[i]
                                                         << ") on output " << o << " (label " << c.to[o] << ")";
        }
    }
}

// The name of a case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Layouts, ChannelFoldDownTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The samples are chosen so that each output shows its own front and the centre apart. In frame 0
// left is 1, right 0 and centre 1, which gives 1 + 0.7071 on the left and 0.7071 on the right;
// frame 1 is the mirror image.
TEST(ChannelFoldDown, AppliesItsGainsAndTellsWhenItChangesNothing) {
    const ChannelFoldDown fold(k30, kStereo);
    const float left[] = {1, 0}, right[] = {0, 1}, centre[] = {1, 1};
    const float* in[] = {left, right, centre};
    // Starting from 9 shows that apply() overwrites the outputs and does not add to what they
    // held.
    float outLeft[2] = {9, 9}, outRight[2] = {9, 9};
    float* out[] = {outLeft, outRight};
    fold.apply(in, out, 2);
    EXPECT_NEAR(outLeft[0], 1 + kHalfPower, 1e-6);
    EXPECT_NEAR(outLeft[1], kHalfPower, 1e-6);
    EXPECT_NEAR(outRight[0], kHalfPower, 1e-6);
    EXPECT_NEAR(outRight[1], 1 + kHalfPower, 1e-6);
    EXPECT_FALSE(fold.isIdentity());
    EXPECT_TRUE(ChannelFoldDown(k71, k71).isIdentity());
    // Both gains are 1 here, but off the diagonal, so equal channel counts alone are not enough.
    EXPECT_FALSE(ChannelFoldDown(kStereo, {R, L}).isIdentity()) << "a swap is not the identity";
}

// Goes through the ways labels can come about: explicit labels with two pairs or one, a mono
// label, a tag with its own order, and layouts that fall back on the usual labels.
TEST(ChannelFoldDown, ReadsFileLayoutsInTheEnginesLabels) {
    // A 7.1 file as the demuxer labels it: the side pair as the surround pair, the back pair as the rear one.
    const ChannelLayout file71 = ChannelLayout::fromLabels(
        {L, R, C, LFE, kChannelLabelRearSurroundLeft, kChannelLabelRearSurroundRight, Ls, Rs});
    // The rear pair at positions 4 and 5 turns into the surrounds, and the surrounds at 6 and 7
    // turn into the sides, which is the order of k71.
    EXPECT_EQ(ChannelFoldDown::labelsOf(file71, 8), k71);
    EXPECT_EQ(ChannelFoldDown::labelsOf(ChannelLayout::fromLabels(k51), 6), k51) << "one pair stays the surrounds";
    EXPECT_EQ(ChannelFoldDown::labelsOf(ChannelLayout(kChannelLayoutTagMono), 1), kMono);
    EXPECT_EQ(ChannelFoldDown::labelsOf(ChannelLayout::fromLabels({kChannelLabelMono}), 1), kMono);
    EXPECT_EQ(ChannelFoldDown::labelsOf(ChannelLayout(kChannelLayoutTagMPEG_5_1_D), 6),
              (std::vector<uint32_t>{C, L, R, Ls, Rs, LFE}));
    // A discrete tag says how many channels there are but not where they belong, so the usual
    // eight are assumed.
    EXPECT_EQ(ChannelFoldDown::labelsOf(ChannelLayout(kChannelLayoutTagDiscreteInOrder | 8), 8), k71);
    EXPECT_EQ(ChannelFoldDown::labelsOf(ChannelLayout(kChannelLayoutTagStereo), 6), k51)
        << "a layout of another count says nothing of these channels";
    EXPECT_EQ(ChannelFoldDown::defaultLabels(7), k61);
    // Only the first eight of ten channels have a usual place; the last shows the filling.
    EXPECT_EQ(ChannelFoldDown::defaultLabels(10).back(), kChannelLabelUnknown);
}

} // namespace
} // namespace media
