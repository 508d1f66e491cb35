/*
 * Checks the unit from its published parameters to its rendered samples. Some tests construct it
 * directly; those that need audio go through a harness, which creates it from the registered
 * component, feeds it input and returns the output. The expected samples are the input times 0.1,
 * whatever the parameters say, so the parameter tests look at the tree and the unit's lists, and
 * the render tests at the samples and at the lifetime of the stages.
 */
#include "plugins/Custom3D/Custom3DExtensionAudioUnit.h"

#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"
#include "platform/audio/units/Component.h"
#include "plugins/Custom3D/Custom3DParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using dsp::test::UnitHarness;

// The host's registration, under the engine's description of the unit.
const au::ComponentDescription& description() {
    // A function-local static, so the class is registered once, on the first call, and later tests
    // get the same component.
    static const au::Component* component = au::Component::registerClass(
        LTAudioComponentDescription::getCustom3DComponentDescription(), "LTPL: Custom3D", 1,
        [](const au::ComponentDescription& d) { return std::make_unique<Custom3DExtensionAudioUnit>(d); });
    return component->description();
}

TEST(Custom3DUnit, PublishesItsFortyNineParametersInTreeOrder) {
    Custom3DExtensionAudioUnit unit;
    EXPECT_EQ(unit.componentDescription().componentSubType,
              LTAudioComponentDescription::getCustom3DComponentDescription().componentSubType);
    const auto& parameters = unit.parameterTree()->allParameters();
    ASSERT_EQ(parameters.size(), 49u);
    EXPECT_EQ(parameters[0].identifier, "0");
    EXPECT_EQ(parameters[0].name, "OVCustomEQParam_NumberOfBands");
    EXPECT_EQ(parameters[0].minValue, 16.0f);
    EXPECT_EQ(parameters[0].maxValue, 31.0f);
    EXPECT_EQ(parameters[0].unit, au::ParameterUnit::Indexed);
    // Tree order differs from address order: band 2 takes indices 7, 8 and 9 with addresses 1002,
    // 3002 and 2002, as its bandwidth comes before its centre frequency.
    for (uint32_t band = 0; band < 16; ++band) {
        const std::string i = std::to_string(band);
        const au::ParameterTree::Parameter& gain = parameters[1 + 3 * band];
        const au::ParameterTree::Parameter& width = parameters[2 + 3 * band];
        const au::ParameterTree::Parameter& centre = parameters[3 + 3 * band];
        EXPECT_EQ(gain.identifier, std::to_string(1000 + band));
        EXPECT_EQ(gain.name, "OVCustomEQParam_GainList" + i);
        EXPECT_EQ(gain.minValue, OVCustomEQMinValue);
        EXPECT_EQ(gain.maxValue, OVCustomEQMaxValue);
        EXPECT_EQ(gain.value, 0.0f);
        EXPECT_EQ(width.identifier, std::to_string(3000 + band));
        EXPECT_EQ(width.name, "OVCustomEQParam_BandwidthList" + i);
        EXPECT_EQ(width.value, 0.5f);
        EXPECT_EQ(centre.identifier, std::to_string(2000 + band));
        EXPECT_EQ(centre.name, "OVCustomEQParam_CentralFrequency" + i);
        EXPECT_EQ(centre.maxValue, 120000.0f);
        EXPECT_EQ(centre.value, 32.0f);
        EXPECT_EQ(gain.unit, au::ParameterUnit::Decibels);
    }
    EXPECT_EQ(std::string(OVCustomEQParam_CentralFrequency_Id), "OVCustomEQParam_CentralFrequency_Id");
    EXPECT_EQ(std::string(LTCustomAudioUnitVersionString),
              "@(#)PROGRAM:LTCustomAudioUnit  PROJECT:LTCustomAudioUnit-1\n");
}

TEST(Custom3DUnit, FormatsWholeNumbersAndFollowsTheBandCount) {
    Custom3DExtensionAudioUnit unit;
    const float value = 2.6f;
    // The first call formats the value passed in, which is rounded and not stored; the second
    // passes none and gets the parameter's current 32.
    EXPECT_EQ(unit.parameterTree()->stringFromValue(1003, &value), "3");
    EXPECT_EQ(unit.parameterTree()->stringFromValue(2000), "32");
    ASSERT_TRUE(unit.parameterTree()->setValue(1002, 4.0f));
    // 20 lies within the count's range of 16 to 31 but beyond the 16 bands that have parameters,
    // so the lists grow to 20 entries and the last four read 0.
    ASSERT_TRUE(unit.parameterTree()->setValue(0, 20.0f));
    EXPECT_EQ(unit.numberOfBands(), 20u);
    const std::vector<float> gains = unit.gainList();
    ASSERT_EQ(gains.size(), 20u);
    EXPECT_EQ(gains[2], 4.0f);
    for (size_t i = 16; i < 20; ++i) {
        EXPECT_EQ(gains[i], 0.0f) << i;
    }
    EXPECT_EQ(unit.centralFrequency()[19], 0.0f);
    EXPECT_EQ(unit.bandwidthList()[0], 0.5f);
}

// A host's values (a stored preset, a received one) are clamped into each parameter's range; a NaN or infinite one is
// refused and the previous value stays. A band count of 1e9 taken as it is would size every band list at 4 GB.
TEST(Custom3DUnit, TreeValuesAreClampedOrRefusedAndTheUnitStillRenders) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Each case gives a value to try, whether the tree takes it and what it holds afterwards. The
    // gain cases rely on the default limits of -12 and 12.
    const struct {
        uint64_t address;
        float value;
        bool accepted;
        float stored; // after the value `before`
        float before;
    } cases[] = {
        {Custom3DExtensionAudioUnit::kBandCountAddress, 1e9f, true, 31, 20},
        {Custom3DExtensionAudioUnit::kBandCountAddress, -5, true, 16, 20},
        {Custom3DExtensionAudioUnit::kBandCountAddress, kNaN, false, 20, 20},
        {Custom3DExtensionAudioUnit::kBandCountAddress, kInf, false, 20, 20},
        {Custom3DExtensionAudioUnit::kGainAddress + 3, 40, true, 12, 4},
        {Custom3DExtensionAudioUnit::kGainAddress + 3, -1e30f, true, -12, 4},
        {Custom3DExtensionAudioUnit::kGainAddress + 3, -kInf, false, 4, 4},
        {Custom3DExtensionAudioUnit::kFrequencyAddress + 15, 1e9f, true, 120000, 1000},
        {Custom3DExtensionAudioUnit::kBandwidthAddress, kNaN, false, 1, 1},
    };
    UnitHarness harness(description(), 48000, 2);
    // The cast holds because the maker registered in description() creates this very class.
    auto& unit = static_cast<Custom3DExtensionAudioUnit&>(harness.unit());
    au::ParameterTree& tree = *unit.parameterTree();
    for (const auto& c : cases) {
        // Storing a valid value first tells a refusal from a clamp: after 20, a NaN count leaves
        // 20, while -5 moves it to 16.
        ASSERT_TRUE(tree.setValue(c.address, c.before));
        EXPECT_EQ(tree.setValue(c.address, c.value), c.accepted) << c.address << " = " << c.value;
        EXPECT_EQ(tree.valueOf(c.address), c.stored) << c.address << " = " << c.value;
        // The count is also kept in the unit by the tree's observer, so both copies are compared.
        if (c.address == Custom3DExtensionAudioUnit::kBandCountAddress) {
            EXPECT_EQ(unit.numberOfBands(), uint32_t(c.stored)) << c.value;
        }
    }
    // Clamped to 31, the largest count, so the stages are built from lists whose last 15 entries
    // have no parameter behind them.
    ASSERT_TRUE(tree.setValue(Custom3DExtensionAudioUnit::kBandCountAddress, 1e9f));
    ASSERT_EQ(harness.initialize(), au::kNoErr);
    EXPECT_EQ(unit.gainList().size(), 31u);
    // Two channels of two frames; 1.0 becomes 0.1 and -0.5 becomes -0.05, on separate channels
    // with different samples.
    const auto out = harness.run({{1.0f, -0.5f}, {0.25f, 0.0f}}, 2);
    EXPECT_FLOAT_EQ(out[0][0], 0.1f);
    EXPECT_FLOAT_EQ(out[0][1], -0.05f);
    EXPECT_FLOAT_EQ(out[1][0], 0.025f);
}

TEST(Custom3DUnit, RendersTheInputTimesATenthOnEveryChannel) {
    // 8 is the input bus's maximum channel count.
    for (int channels : {2, 6, 8}) {
        UnitHarness harness(description(), 48000, channels);
        ASSERT_EQ(harness.initialize(), au::kNoErr) << channels;
        auto& unit = static_cast<Custom3DExtensionAudioUnit&>(harness.unit());
        EXPECT_EQ(unit.channelCount(), uint32_t(channels));
        // The constructor starts at 44100, so 48000 shows that the rate was taken from the stream
        // format at allocation.
        EXPECT_EQ(unit.sampleRate(), 48000u);
        // Kept only to compare addresses later: the same pointer means the stage was not rebuilt.
        const OVEqualizerDSP* first = unit.equalizerProcessorAtIndex(0);
        ASSERT_NE(unit.equalizerProcessorAtIndex(uint32_t(channels) - 1), nullptr);
        std::vector<std::vector<float>> input;
        for (int c = 0; c < channels; ++c) {
            // The middle sample depends on the channel, -0.25 on the first and -2.0 on the eighth,
            // so swapped or shared channels would show.
            input.push_back({0.5f, -0.25f * float(c + 1), 1.0f});
        }
        const auto out = harness.run(input, 3);
        for (int c = 0; c < channels; ++c) {
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(out[c][i], input[c][i] * 0.1f) << channels << " channels, channel " << c;
            }
        }
        // Initializing again keeps the stages.
        ASSERT_EQ(unit.initialize(), au::kNoErr);
        EXPECT_EQ(unit.equalizerProcessorAtIndex(0), first);
        unit.uninitialize();
        // Uninitializing drops the stages, so the pointer in `first` dangles from here on and must
        // not be followed.
        EXPECT_EQ(unit.equalizerProcessorAtIndex(0), nullptr);
    }
}

TEST(Custom3DUnit, WithoutAPullBlockAnswersNoConnectionAndLeavesTheOutput) {
    Custom3DExtensionAudioUnit unit;
    // Initialized first, so that the missing pull block is the only reason left for the error.
    ASSERT_EQ(unit.initialize(), au::kNoErr);
    std::vector<float> left(8, 0.7f);
    std::vector<float> right(8, 0.7f);
    au::BufferList out(2);
    // One channel of 8 floats at 4 bytes each makes 32 bytes.
    out[0] = {1, 32, left.data()};
    out[1] = {1, 32, right.data()};
    uint32_t flags = 0;
    const au::TimeStamp time = au::TimeStamp::withSampleTime(0);
    EXPECT_EQ(unit.renderBlock(&flags, &time, 8, 0, &out, nullptr), au::kErrNoConnection);
    // A successful render would have pointed this entry at the input bus's buffer; the error
    // returns before that.
    EXPECT_EQ(out[0].data, left.data());
    EXPECT_EQ(left[7], 0.7f);
    // Rendered as a unit with nothing connected, the same.
    EXPECT_EQ(unit.render(&flags, &time, 0, 8, &out), au::kErrNoConnection);
}

} // namespace
