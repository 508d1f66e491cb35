/*
 * Checks the output unit in two ways. Whole chains play known, constant or hot signals into a
 * simulated device, and the recorded samples are compared with hand-worked levels. Other tests
 * pass hand-made buffer lists straight to the render handlers and limiters, one cycle at a time,
 * without starting an engine. In the played tests the order is fixed: add the device, prepare the
 * chain, feed the source, start recording, start the engine, then run cycles. Tables of cases
 * cover channel mapping, device labels, the need for mapping, and peaks under distortion control.
 */
#include "engine/chain/LTOutputUnit.h"

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTPlayerOutput.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "engine/units/testsupport/TestEffects.h"
#include "engine/units/testsupport/TruePeak.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace {

using enginetest::ChainHarness;
using enginetest::TestEffect;
using enginetest::TestTone;

// Levels of the source channels L, R, C, LFE, Ls, Rs, left side, right side.
constexpr float L = 0.1f, R = 0.2f, C = 0.3f, LFE = 0.4f, Ls = 0.5f, Rs = 0.6f;
// The eight levels all differ, so a channel that lands in the wrong place or is mixed with the
// wrong weight changes the recorded value. Entry i belongs to the label at entry i of
// kSourceLabels.
const std::vector<float> kLevels = {L, R, C, LFE, Ls, Rs, 0.7f, 0.8f};
const std::vector<uint32_t> kSourceLabels = {1, 2, 3, 4, 5, 6, 55, 56};

// Takes the first labels of the table, so 6 gives 1 to 6 and 8 adds 55 and 56. The count must not
// exceed 8, as the range would run past the end of the table.
std::shared_ptr<LTAudioChannelLayout> layoutOf(uint32_t channels) {
    return std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(
        std::vector<uint32_t>(kSourceLabels.begin(), kSourceLabels.begin() + channels)));
}

// A chain of the default source, a gain of 0.5 and an output unit on a simulated device, carrying the source's own
// channels, playing a tone whose channels are the levels above.
struct PlayingChain {
    std::shared_ptr<OrvoEffect> source =
        std::make_shared<LTSourceUnit>(LTAudioComponentDescription::multiChannelMixerComponentDescription());
    std::shared_ptr<LTOutputUnit> output;
    std::shared_ptr<LTDefaultAudioSystem> chain;
    // Constructed from the eight levels, whatever the source's channel count. Tests may change its
    // levels and shape after construction, before the engine starts.
    TestTone tone{kLevels};

    // A caller that needs a setting in place before the nodes are loaded, such as tap mode, passes
    // its own unit; the constructor prepares the chain, after which it is too late. Device 0
    // leaves the choice to the unit, which then binds the default device.
    PlayingChain(ChainHarness& harness, hal::ObjectID device, uint32_t sourceChannels, uint32_t deviceChannels,
                 bool enable5_1, bool stereoAs5_1, double sourceRate = 48000,
                 std::shared_ptr<LTOutputUnit> unit = std::make_shared<LTOutputUnit>(kUnitTypeOutput))
        : output(std::move(unit)) {
        output->setOutputDeviceId(device);
        output->configureInputChannelLayout(layoutOf(sourceChannels));
        output->setEnable5_1OutptudevicePlayback(enable5_1);
        output->setEnableStereoPlaybackAs5_1(stereoAs5_1);
        chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
        chain->setEnableOutputDeviceFormatBasedOptimization(false);
        chain->setOutputDeviceChannelCount(static_cast<int32_t>(deviceChannels));
        // Input and output formats both carry the source's channel count, so the output unit
        // receives every source channel and does the mapping itself. The device's count is passed
        // separately, just above.
        chain->setInputFormatDescription(au::StreamDescription::float32(sourceRate, sourceChannels));
        chain->setOutputFormatDescription(au::StreamDescription::float32(sourceRate, sourceChannels));
        // An EXPECT is used because a fatal ASSERT returns from its function and does not compile
        // in a constructor. A failed preparation is therefore recorded, but construction goes on.
        EXPECT_EQ(harness.prepare(*chain, {TestEffect::gain(0.5f)}), true);
        tone.feed(*source);
    }
    // The body runs before the members are destroyed, so the system is torn down while the source,
    // the unit and the tone still exist.
    ~PlayingChain() { chain->destroySystem(); }
};

struct MappingCase {
    const char* name;
    uint32_t sourceChannels;
    uint32_t deviceChannels;
    std::vector<uint32_t> deviceLayout; // empty: 1, 2, 3 ...
    std::array<uint32_t, 2> stereoPair;
    bool enable5_1;
    bool stereoAs5_1;
    // Must hold one entry per device channel, since the test indexes it by channel. Silent
    // positions are written as 0 and are checked like the others.
    std::vector<float> expected; // per device channel, before the chain's gain of 0.5
};

class OutputMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(OutputMapping, ThePlayedChannelsMatchTheTable) {
    const MappingCase& c = GetParam();
    // Declared before the chain so that it is destroyed after it: the simulated device must still
    // be there when the chain is torn down.
    ChainHarness harness;
    const auto device = harness.addDevice(c.deviceChannels, 48000, c.deviceLayout, c.stereoPair);
    PlayingChain playing(harness, device, c.sourceChannels, c.deviceChannels, c.enable5_1, c.stereoAs5_1);
    auto recording = harness.sim->startRecording(device, 48000);
    ASSERT_EQ(playing.chain->audioEngine()->startEngine(), au::kNoErr);
    ASSERT_TRUE(harness.sim->runCycles(device, 40));
    playing.chain->audioEngine()->stopEngine();

    ASSERT_EQ(recording->frames(), 40u * 512);
    ASSERT_EQ(recording->channels(), c.deviceChannels);
    // Every frame counts, from the very first, so a ramp or a start-up gap would fail as surely as
    // a wrong mapping. In SurroundOn51, channel 4 expects Ls, 0.5, and must be recorded as 0.25.
    for (size_t frame = 0; frame < recording->frames(); ++frame) {
        for (uint32_t ch = 0; ch < c.deviceChannels; ++ch) {
            ASSERT_NEAR(recording->sample(frame, ch), 0.5f * c.expected[ch], 1e-6)
                << "frame " << frame << " channel " << ch;
        }
    }
}

// With the levels above, the left fold is 0.045 + 0.09 + 0.15 + 0.08 = 0.365 and the right one
// 0.09 + 0.09 + 0.18 + 0.08 = 0.44. The four weights add up to 1.25, so full-scale input on all of
// them would exceed full scale.
const float kFoldLeft = 0.45f * L + 0.3f * C + 0.3f * Ls + 0.2f * LFE;
const float kFoldRight = 0.45f * R + 0.3f * C + 0.3f * Rs + 0.2f * LFE;

// Two switches decide the six-channel cases. Without enable5_1, surround is folded into the front
// pair; with it, channels go to the positions carrying their labels, and 55 and 56, which the
// device lacks, are dropped. stereoAs5_1 spreads stereo further: the centre gets 0.5 * (0.1 + 0.2)
// = 0.15, the surrounds repeat left and right, and the fourth channel stays silent. Mono goes to
// both front channels when both switches are off, but to the first alone when both are on.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputMapping,
    ::testing::Values(
        // Mono devices: the one channel, half of each of a pair, else the converter's average of the first two.
        MappingCase{"MonoOnMono", 1, 1, {}, {1, 2}, false, false, {L}},
        MappingCase{"StereoOnMono", 2, 1, {}, {1, 2}, false, false, {0.5f * L + 0.5f * R}},
        MappingCase{"SurroundOnMono", 6, 1, {}, {1, 2}, false, false, {0.5f * (L + R)}},
        // Stereo devices: the converter's own conversion unless the device orders its channels otherwise.
        MappingCase{"MonoOnStereo", 1, 2, {}, {1, 2}, false, false, {L, L}},
        MappingCase{"StereoOnStereo", 2, 2, {}, {1, 2}, false, false, {L, R}},
        MappingCase{"SurroundOnStereo", 6, 2, {}, {1, 2}, false, false, {L, R}},
        MappingCase{"StereoOnSwappedStereo", 2, 2, {}, {2, 1}, false, false, {R, L}},
        MappingCase{"SurroundOnSwappedStereo", 6, 2, {}, {2, 1}, false, false, {R, L}},
        // Six-channel devices.
        MappingCase{"MonoOn51", 1, 6, {}, {1, 2}, false, false, {L, L, 0, 0, 0, 0}},
        MappingCase{"StereoOn51", 2, 6, {}, {1, 2}, false, false, {L, R, 0, 0, 0, 0}},
        MappingCase{"SurroundFoldedOn51", 6, 6, {}, {1, 2}, false, false, {kFoldLeft, kFoldRight, 0, 0, 0, 0}},
        MappingCase{"SevenOneFoldedOn51", 8, 6, {}, {1, 2}, false, false, {kFoldLeft, kFoldRight, 0, 0, 0, 0}},
        MappingCase{"SurroundOn51", 6, 6, {}, {1, 2}, true, false, {L, R, C, LFE, Ls, Rs}},
        MappingCase{"SevenOneOn51", 8, 6, {}, {1, 2}, true, false, {L, R, C, LFE, Ls, Rs}},
        MappingCase{"SurroundOnReordered51", 6, 6, {1, 2, 5, 6, 3, 4}, {1, 2}, true, false, {L, R, Ls, Rs, C, LFE}},
        MappingCase{"StereoWithoutSpreadOn51", 2, 6, {}, {1, 2}, true, false, {L, R, 0, 0, 0, 0}},
        MappingCase{"StereoSpreadOn51", 2, 6, {}, {1, 2}, true, true, {L, R, 0.5f * (L + R), 0, L, R}},
        MappingCase{"MonoSpreadOn51", 1, 6, {}, {1, 2}, true, true, {L, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

class LTOutputUnitTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so devices do not carry over from one test to
    // the next. As a fixture member it also outlives the chains that the test bodies create.
    ChainHarness harness;
};

TEST_F(LTOutputUnitTest, MixerModeLinesUpPassthroughConverterAndOutput) {
    const auto device = harness.addDevice(2);
    PlayingChain playing(harness, device, 2, 2, false, false);
    auto* graph = dynamic_cast<LTAudioGraphEngine*>(playing.chain->audioEngine().get());
    ASSERT_TRUE(graph);
    // Source, gain, output node and its two converters.
    EXPECT_EQ(graph->audioGraph()->nodeCount(), 5u);
    // Five nodes joined in a single line need four connections; a fifth would mean a branch or a
    // stale link.
    EXPECT_EQ(graph->audioGraph()->numberOfConnections(), 4u);
    EXPECT_TRUE(playing.output->passthroughUnit());
    EXPECT_TRUE(playing.output->converterUnit());
    // The chain before the unit connects to this node, so in mixer mode it has to be the
    // passthrough: that is where the source's channels are still separate and can be rearranged.
    EXPECT_EQ(playing.output->getInputAudioUnit(), playing.output->passthroughUnit());
    EXPECT_EQ(playing.output->outputDeviceId(), device);
    EXPECT_EQ(playing.output->channelCount(), 6) << "the cache holds maxChannelsSupported positions";
    EXPECT_EQ(playing.output->unitType(), 1);
    EXPECT_EQ(playing.output->valueForParameterId(0), 1.0f);

    // The converter keeps the chain's rate and takes the device's channels; the output node takes the same.
    const au::StreamDescription converted =
        playing.output->converterUnit()->audioUnit()->streamFormat(au::kScopeOutput, 0);
    EXPECT_EQ(converted.channelsPerFrame, 2u);
    // Equal formats on both sides of this connection mean that nothing is converted between the
    // two nodes. Samples written into the converter's output therefore reach the output node frame
    // for frame.
    EXPECT_EQ(playing.output->audioUnit()->audioUnit()->streamFormat(au::kScopeInput, 0), converted);
}

TEST_F(LTOutputUnitTest, TapModeConnectsTheChainStraightToTheOutputNode) {
    const auto device = harness.addDevice(2);
    auto output = std::make_shared<LTOutputUnit>(kUnitTypeOutput);
    // Set before the chain is built, because loading the nodes is what decides whether the two
    // converters exist.
    output->setShouldUseTapInput(true);
    PlayingChain playing(harness, device, 2, 2, false, false, 48000, output);
    EXPECT_FALSE(output->requiresChannelMixer());
    EXPECT_FALSE(output->passthroughUnit());
    EXPECT_FALSE(output->converterUnit());
    EXPECT_EQ(output->getInputAudioUnit(), output->audioUnit());
    auto* graph = dynamic_cast<LTAudioGraphEngine*>(playing.chain->audioEngine().get());
    // Just the source, the gain and the output node remain, in one line with two connections.
    EXPECT_EQ(graph->audioGraph()->nodeCount(), 3u);
    EXPECT_EQ(graph->audioGraph()->numberOfConnections(), 2u);

    auto recording = harness.sim->startRecording(device, 48000);
    playing.chain->audioEngine()->startEngine();
    harness.sim->runCycles(device, 4);
    // With no cache in the path, the levels arrive scaled by the chain's gain alone: 0.05 on the
    // left and 0.1 on the right. Frame 100 lies in the first cycle of 512.
    EXPECT_NEAR(recording->sample(100, 0), 0.5f * L, 1e-6);
    EXPECT_NEAR(recording->sample(100, 1), 0.5f * R, 1e-6);
}

TEST_F(LTOutputUnitTest, WithoutAChosenDeviceTheDefaultOneIsBound) {
    const auto device = harness.addDevice(2);
    auto output = std::make_shared<LTOutputUnit>(kUnitTypeOutput);
    PlayingChain playing(harness, 0, 2, 2, false, false, 48000, output);
    // The unit was given 0 and now reports the real id, so binding the default device also stores
    // which one it was.
    EXPECT_EQ(output->outputDeviceId(), device);
}

struct LayoutCase {
    const char* name;
    uint32_t channels;
    std::vector<uint32_t> deviceLayout;
    std::array<uint32_t, 2> stereoPair;
    std::vector<uint32_t> labels;
};

class DeviceLayout : public ::testing::TestWithParam<LayoutCase> {};

// Needs no chain: the labels come from the device's own properties, so a bare unit is enough. The
// order is compared too, since a label's position is the device channel it stands for.
TEST_P(DeviceLayout, LabelsFollowTheDevice) {
    const LayoutCase& c = GetParam();
    ChainHarness harness;
    const auto device = harness.addDevice(c.channels, 48000, c.deviceLayout, c.stereoPair);
    LTOutputUnit unit;
    unit.generateAudioChannelLayoutForDevice(device);
    std::vector<uint32_t> labels;
    for (const auto& description : unit.outputDeviceChannelLayout()->channelDescriptions()) {
        labels.push_back(description.channelLabel());
    }
    EXPECT_EQ(labels, c.labels);
}

// A two-channel device is labelled by its preferred stereo pair, here 3 and 4, while the larger
// ones follow their full layout. The mono device keeps one label although its pair names two.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceLayout,
    ::testing::Values(LayoutCase{"Mono", 1, {}, {1, 2}, {1}}, LayoutCase{"PreferredPair", 2, {}, {3, 4}, {3, 4}},
                      LayoutCase{"SixFromTheDevice", 6, {1, 2, 5, 6, 3, 4}, {1, 2}, {1, 2, 5, 6, 3, 4}},
                      LayoutCase{"EightInOrder", 8, {}, {1, 2}, {1, 2, 3, 4, 5, 6, 55, 56}}),
    [](const auto& info) { return std::string(info.param.name); });

// Indexes 0 to 5 give the index plus one; from 6 on, the label falls back to 1. This differs from
// a readable eight-channel layout, whose last two labels are 55 and 56.
TEST(LTOutputUnitLayout, UnreadableLayoutsFallBackByIndex) {
    const uint32_t expected[] = {1, 2, 3, 4, 5, 6, 1, 1};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(LTOutputUnit::fallbackLabelForChannelIndex(i), expected[i]) << i;
    }
    // A device that does not exist has no channels and no labels.
    LTOutputUnit unit;
    unit.generateAudioChannelLayoutForDevice(987654);
    // The layout object exists even for an unknown device and is merely empty, so it can be
    // dereferenced here.
    EXPECT_TRUE(unit.outputDeviceChannelLayout()->channelDescriptions().empty());
}

struct NeedCase {
    const char* name;
    std::vector<uint32_t> input;
    std::vector<uint32_t> device;
    bool required;
};

class MappingNeed : public ::testing::TestWithParam<NeedCase> {};

// Mapping is needed when an input label sits at another index on the device. In MovedSurround,
// label 3 is at index 2 in the input and at index 3 on the device. A label the device lacks has no
// index to compare and does not count as moved. The flag starts out true, so the cases expecting
// false show that it is recomputed from the two layouts.
TEST_P(MappingNeed, OnlyAMovedChannelRequiresMapping) {
    const NeedCase& c = GetParam();
    LTOutputUnit unit;
    unit.configureInputChannelLayout(std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(c.input)));
    unit.setOutputDeviceChannelLayout(
        std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(c.device)));
    unit.defineNeedOfChannelLayoutMapping();
    EXPECT_EQ(unit.requiresChannelLayoutMapping(), c.required);
}

INSTANTIATE_TEST_SUITE_P(Table, MappingNeed,
                         ::testing::Values(NeedCase{"Swapped", {1, 2}, {2, 1}, true},
                                           NeedCase{"SameOrder", {1, 2}, {1, 2}, false},
                                           NeedCase{"LabelTheDeviceLacks", {1, 3}, {1, 2}, false},
                                           NeedCase{"MovedSurround", {1, 2, 3}, {1, 2, 4, 3}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LTOutputUnitTest, SupportedFormatIsTheDeviceSideAtItsNominalRate) {
    const auto device = harness.addDevice(6, 48000);
    PlayingChain playing(harness, device, 2, 6, false, false);
    const au::StreamDescription format = playing.output->supportedOutputFormat();
    EXPECT_EQ(format.sampleRate, 48000);
    // The source has two channels and the device six, so a 6 here shows that the format follows
    // the device and not the chain.
    EXPECT_EQ(format.channelsPerFrame, 6u);
    EXPECT_TRUE(format.isNonInterleaved());
    // In a non-interleaved format a frame is counted per buffer, so it is one 4-byte float and not
    // 24 bytes for six channels.
    EXPECT_EQ(format.bytesPerFrame, 4u);
    EXPECT_EQ(playing.output->outputDeviceChannelCount(), 6u);

    LTPlayerOutput player;
    player.setOutputDeviceId(device);
    EXPECT_EQ(player.supportedOutputFormat().sampleRate, 44100) << "the file players' output runs at 44.1 kHz";
}

TEST_F(LTOutputUnitTest, AChainAt441PlaysOnA48kDevice) {
    const auto device = harness.addDevice(2, 48000);
    PlayingChain playing(harness, device, 2, 2, false, false, 44100);
    // The input side of the output node stays at the chain's rate. The conversion to 48 kHz
    // happens behind it, which keeps the cache and the converter's output at the same number of
    // frames.
    EXPECT_EQ(playing.output->audioUnit()->audioUnit()->streamFormat(au::kScopeInput, 0).sampleRate, 44100);
    auto recording = harness.sim->startRecording(device, 48000);
    playing.chain->audioEngine()->startEngine();
    harness.sim->runCycles(device, 40);
    // The device converted the rate: the levels arrive once the converter has settled.
    EXPECT_NEAR(recording->sample(15000, 0), 0.5f * L, 1e-3);
    // Frame 15000 of the 20480 recorded is about 0.31 s in, well past the start of the stream. The
    // tolerance is 1e-3 instead of 1e-6 because resampled values are not exact.
    EXPECT_NEAR(recording->sample(15000, 1), 0.5f * R, 1e-3);
}

// ---- Render handlers, one cycle at a time.

struct Lists {
    // Owns the samples that the list merely points to, so the handlers work in place and the tests
    // read their results from here.
    std::vector<std::vector<float>> memory;
    au::BufferList list;

    Lists(const std::vector<float>& levels, uint32_t frames) : list(uint32_t(levels.size())) {
        for (float level : levels) {
            memory.emplace_back(frames, level);
        }
        // The pointers are taken in a second pass, once all the channels exist. Each entry
        // describes one channel of 4-byte floats, so 64 frames give a size of 256 bytes.
        for (uint32_t i = 0; i < list.count(); ++i) {
            list[i] = {1, frames * 4, memory[i].data()};
        }
    }
};

TEST_F(LTOutputUnitTest, TheFoldToStereoFoldsTheChannelsItHas) {
    const auto device = harness.addDevice(6);
    PlayingChain playing(harness, device, 6, 6, false, false);
    LTOutputUnit& unit = *playing.output;
    // The centre is missing from this source.
    unit.configureInputChannelLayout(
        std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2, 42, 4, 5, 6})));
    Lists passthrough({L, R, C, LFE, Ls, Rs}, 64);
    // The handler is given the post-render flag, as after a real render of the passthrough. The
    // engine has not been started, so calling it from the test's thread does not race with a
    // device thread.
    uint32_t flags = au::kRenderActionPostRender;
    unit.handleConversion(passthrough.list, &flags, 0, 64);
    EXPECT_TRUE(unit.considerCachedData());
    // The list bypasses the chain, so no gain of 0.5 applies. Label 42 stands where 3 would be,
    // and the centre's share of 0.09 drops out of each side: the left is 0.045 + 0.15 + 0.08 =
    // 0.275, the right 0.35. The other weights are not raised to make up for it.
    EXPECT_NEAR(unit.channelData(0)[10], 0.45f * L + 0.3f * Ls + 0.2f * LFE, 1e-6);
    EXPECT_NEAR(unit.channelData(1)[10], 0.45f * R + 0.3f * Rs + 0.2f * LFE, 1e-6);
    EXPECT_EQ(unit.channelData(2)[10], 0.0f);
}

TEST_F(LTOutputUnitTest, AMonoActiveStereoSourceOnAMonoDeviceKeepsItsLevel) {
    const auto device = harness.addDevice(1);
    PlayingChain playing(harness, device, 2, 1, false, false);
    Lists passthrough({0.0f, 0.8f}, 64);
    uint32_t flags = au::kRenderActionPostRender;
    playing.output->handleConversion(passthrough.list, &flags, 0, 64);
    // The plain rule of half of each channel would give 0.4. A silent left channel makes the unit
    // pass the right one at its full 0.8.
    EXPECT_EQ(playing.output->channelData(0)[5], 0.8f);
}

TEST_F(LTOutputUnitTest, LimitingRunsWithDistortionControlOrDuringAFade) {
    const auto device = harness.addDevice(2);
    PlayingChain playing(harness, device, 2, 2, false, false);
    LTOutputUnit& unit = *playing.output;
    // Without this the handler would replace the list's samples by the channel cache, and the
    // levels set up below would never reach the limiter.
    unit.setConsiderCachedData(false);
    uint32_t flags = au::kRenderActionPostRender;
    // The fade after loading runs for 32 cycles, and limits even without distortion control.
    Lists fading({4.0f, 0.5f}, 64);
    unit.handleConverterRenderCallback(fading.list, &flags, 0, 64);
    EXPECT_LT(fading.memory[0][63], 1.01f);
    EXPECT_EQ(fading.memory[1][63], 0.5f);
    // One cycle of the fade was used above, so 40 more run past the remaining 31. Silence is fed,
    // and a new list is made each time because the handler writes into it.
    for (int i = 0; i < 40; ++i) {
        Lists quiet({0.0f, 0.0f}, 64);
        unit.handleConverterRenderCallback(quiet.list, &flags, 0, 64);
    }
    Lists loud({4.0f, 4.0f}, 64);
    unit.handleConverterRenderCallback(loud.list, &flags, 0, 64);
    EXPECT_EQ(loud.memory[0][63], 4.0f) << "no fade, no distortion control: not limited";

    playing.chain->qualityConsultant()->setRequiresDistortionControl(true);
    // A fresh list is needed again. The limiter is given 64 frames to pull the signal down, which
    // is why the last sample is the one checked.
    Lists limited({4.0f, 4.0f}, 64);
    unit.handleConverterRenderCallback(limited.list, &flags, 0, 64);
    EXPECT_LT(limited.memory[0][63], 1.01f);
    EXPECT_LT(limited.memory[1][63], 1.01f);
}

TEST(LTOutputUnitLimiting, EveryChannelHasItsOwnLimiter) {
    LTOutputUnit unit;
    // Called by hand because no chain is prepared here; it sizes the limiters before anything is
    // processed.
    unit.configureLimiters(2);
    // Non-interleaved: a loud left must not duck a quiet right.
    std::vector<float> left(256, 4.0f);
    std::vector<float> right(256, 0.5f);
    au::BufferList list(2);
    list[0] = {1, 256 * 4, left.data()};
    list[1] = {1, 256 * 4, right.data()};
    unit.limitBuffers(list, 256);
    EXPECT_EQ(unit.limiterChannelCount(), 2);
    EXPECT_EQ(unit.numberOfFrames(), 256);
    EXPECT_LT(left.back(), 1.001f);
    // An exact comparison: a channel below the limiter's threshold must pass bit for bit, even
    // while its neighbour is reduced from 4.0.
    EXPECT_EQ(right, std::vector<float>(256, 0.5f));

    // A buffer reporting no channels is taken as two interleaved ones.
    std::vector<float> interleaved(512);
    for (size_t i = 0; i < interleaved.size(); ++i) {
        interleaved[i] = i % 2 ? 0.25f : 3.0f;
    }
    au::BufferList one(1);
    // The list holds 512 floats for 256 frames, so two channels fit the size. Even samples are the
    // loud channel and odd ones the quiet one, and indexes 510 and 511 are therefore the last
    // frame of each.
    one[0] = {0, 512 * 4, interleaved.data()};
    unit.limitBuffers(one, 256);
    EXPECT_EQ(unit.limiterChannelCount(), 2);
    EXPECT_LT(interleaved[510], 1.001f);
    EXPECT_EQ(interleaved[511], 0.25f);
}

TEST_F(LTOutputUnitTest, WithDistortionControlNoSampleExceedsFullScaleAndChannelsAreLimitedAlone) {
    const auto device = harness.addDevice(2);
    PlayingChain playing(harness, device, 2, 2, false, false);
    playing.chain->qualityConsultant()->setRequiresDistortionControl(true);
    // Bursts of +12 dB on the left, full-scale bursts on the right (after the chain's gain of 0.5).
    playing.tone.levels = {8.0f, 2.0f};
    playing.tone.shape = TestTone::Shape::Bursts;
    auto recording = harness.sim->startRecording(device, 48000);
    playing.chain->audioEngine()->startEngine();
    harness.sim->runCycles(device, 60);
    ASSERT_EQ(recording->frames(), 60u * 512);
    const uint32_t latency = playing.output->ceilingLatencyFrames();
    ASSERT_GT(latency, 0u);
    EXPECT_NEAR(playing.output->latencySeconds(), latency / 48000.0, 1e-9);

    // The right channel never reaches the soft limiter's threshold: it gets what its own ceiling alone makes of it
    // (steps to full scale ring above it between samples), whatever the left channel does.
    LookAheadLimiter alone(48000);
    std::vector<float> right(recording->frames());
    for (size_t frame = 0; frame < right.size(); ++frame) {
        right[frame] = 0.5f * playing.tone.valueAt(1, frame);
    }
    // Processes all 30720 frames in one call, while the chain renders them in blocks of 512. The
    // results can match exactly only if the limiter carries its state from block to block. Both
    // sides are delayed by the same look-ahead, so the frames are compared without an offset.
    alone.process(right.data(), static_cast<int>(right.size()), 1, true);
    float loudest = 0;
    for (size_t frame = 0; frame < recording->frames(); ++frame) {
        ASSERT_LE(std::fabs(recording->sample(frame, 0)), 1.0f) << frame;
        ASSERT_LE(std::fabs(recording->sample(frame, 1)), 1.0f) << frame;
        ASSERT_EQ(recording->sample(frame, 1), right[frame]) << frame;
        loudest = std::max(loudest, recording->sample(frame, 0));
    }
    // Limited, not silenced.
    EXPECT_GT(loudest, 0.9f);

    // Without distortion control the ceiling neither runs nor delays.
    playing.chain->qualityConsultant()->setRequiresDistortionControl(false);
    EXPECT_NEAR(playing.output->latencySeconds(), 0.0, 1e-12);
}

TEST(LTOutputUnitLimiting, TheCeilingRecordsWhileOffAndRestartsWithANewChannelCount) {
    LTOutputUnit unit;
    unit.configureLimiters(2);
    const uint32_t latency = unit.ceilingLatencyFrames();
    ASSERT_GT(latency, 0u);
    std::vector<float> left(256, 4.0f);
    std::vector<float> right(256, 0.5f);
    au::BufferList list(2);
    list[0] = {1, 256 * 4, left.data()};
    list[1] = {1, 256 * 4, right.data()};
    // Off: nothing changes, nothing is delayed.
    unit.applyCeiling(list, 256, false);
    EXPECT_EQ(left, std::vector<float>(256, 4.0f));
    EXPECT_FALSE(unit.ceiling(0)->isActive());
    // On: the recorded signal fades over to the delayed, limited one.
    for (int i = 0; i < 4; ++i) {
        std::fill(left.begin(), left.end(), 4.0f);
        std::fill(right.begin(), right.end(), 0.5f);
        unit.applyCeiling(list, 256, true);
    }
    EXPECT_TRUE(unit.ceiling(0)->isActive());
    EXPECT_LE(*std::max_element(left.begin(), left.end()), 1.0f);
    EXPECT_EQ(right, std::vector<float>(256, 0.5f));

    // One interleaved buffer of three channels: the limiters start afresh, from silence.
    std::vector<float> interleaved(3 * 256, 0.25f);
    au::BufferList one(1);
    // Going from two channels to three makes the unit set up its limiters again and drops what
    // they had recorded. The first output is then an empty delay line: three zeros per frame of
    // latency, followed by the first input sample. The last check reads index 3 * latency, so the
    // latency has to be below the 256 frames of the buffer.
    one[0] = {3, 3 * 256 * 4, interleaved.data()};
    unit.applyCeiling(one, 256, true);
    for (uint32_t i = 0; i < 3 * latency; ++i) {
        ASSERT_EQ(interleaved[i], 0.0f) << i;
    }
    EXPECT_EQ(interleaved[3 * latency], 0.25f);
}

// Hot signals fed to a chain's source, one table per channel, played once and then silence.
struct HotSignal {
    std::vector<std::vector<float>> channels;
    // The playing position, shared by all channels. It advances across callbacks and is never
    // rewound, so each object plays its tables once.
    uint64_t frames = 0;

    // Hands the address of this object to the source, so it must neither move nor be destroyed
    // while the chain can still render.
    void feed(const OrvoEffect& source) {
        source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                          au::RenderCallback{&HotSignal::render, this});
    }
    // real-time
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<HotSignal*>(refCon);
        for (uint32_t c = 0; c < data->count(); ++c) {
            // A source with more buffers than tables repeats them in turn: with two tables, buffer
            // 2 gets table 0. There must be at least one table, as the remainder is taken by their
            // number.
            const std::vector<float>& from = self->channels[c % self->channels.size()];
            float* out = data->floats(c);
            for (uint32_t i = 0; i < frames; ++i) {
                const uint64_t frame = self->frames + i;
                out[i] = frame < from.size() ? from[frame] : 0.0f;
            }
        }
        // Added once, after the loop over the channels; adding it inside would make the second
        // channel start a block later than the first.
        self->frames += frames;
        return au::kNoErr;
    }
};

struct HotCase {
    const char* name;
    // The sample of a channel at a frame, from the case's own random source.
    std::function<float(size_t, uint32_t, std::mt19937&)> signal;
    // Fixes both the chain's gains and the noise, so a failure can be repeated with the same
    // standard library. The distributions are not specified bit for bit, so another library may
    // draw other values.
    uint32_t seed;
};

class HotOutput : public ::testing::TestWithParam<HotCase> {};

TEST_P(HotOutput, WithDistortionControlTheReconstructedPeakStaysUnderFullScale) {
    const HotCase& c = GetParam();
    constexpr size_t kFrames = 40 * 512;
    std::mt19937 random(c.seed);
    // Random settings: two gains in the chain, each between -12 and +12 dB.
    std::uniform_real_distribution<float> setting(0.25f, 4.0f);
    // The gains are drawn before the signal from the same generator, so adding or moving a draw
    // changes every later sample. Together they range from 0.0625 to 16: a signal of 4.0 may reach
    // 64, or only 0.25. A new seed has to give gains that leave the output loud enough for the 0.9
    // check below.
    const float first = setting(random);
    const float second = setting(random);
    SCOPED_TRACE(testing::Message() << "gains " << first << " and " << second);

    ChainHarness harness;
    const auto device = harness.addDevice(2);
    auto source = std::make_shared<LTSourceUnit>(LTAudioComponentDescription::multiChannelMixerComponentDescription());
    auto output = std::make_shared<LTOutputUnit>(kUnitTypeOutput);
    output->setOutputDeviceId(device);
    output->configureInputChannelLayout(layoutOf(2));
    auto chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
    chain->setOutputDeviceChannelCount(2);
    chain->setInputFormatDescription(au::StreamDescription::float32(48000, 2));
    chain->setOutputFormatDescription(au::StreamDescription::float32(48000, 2));
    chain->qualityConsultant()->setRequiresDistortionControl(true);
    ASSERT_EQ(harness.prepare(*chain, {TestEffect::gain(first), TestEffect::gain(second)}), true);
    HotSignal hot;
    for (uint32_t channel = 0; channel < 2; ++channel) {
        hot.channels.emplace_back(kFrames);
        for (size_t i = 0; i < kFrames; ++i) {
            hot.channels.back()[i] = c.signal(i, channel, random);
        }
    }
    hot.feed(*source);
    auto recording = harness.sim->startRecording(device, kFrames);
    chain->audioEngine()->startEngine();
    harness.sim->runCycles(device, kFrames / 512);
    ASSERT_EQ(recording->frames(), kFrames);
    for (uint32_t channel = 0; channel < 2; ++channel) {
        std::vector<float> played(kFrames);
        for (size_t frame = 0; frame < kFrames; ++frame) {
            played[frame] = recording->sample(frame, channel);
        }
        // Samples can all stay within full scale while the waveform between them rises above it.
        // The peak is therefore measured on the recording at three degrees of oversampling.
        const enginetest::TruePeak peak = enginetest::TruePeak::of(played);
        EXPECT_LE(peak.at4x, 1.0f) << "channel " << channel;
        EXPECT_LE(peak.at8x, 1.0f) << "channel " << channel;
        EXPECT_LE(peak.at32x, 1.0f) << "channel " << channel;
        EXPECT_GT(peak.at32x, 0.9f) << "channel " << channel << ": limited, not silenced";
    }
    // Torn down explicitly while the signal object, whose address the source's callback holds, is
    // still alive.
    chain->destroySystem();
}

constexpr double kPi = 3.14159265358979323846;

// The tones have about 2.5 and 2.1 samples per period, so their crests mostly fall between
// samples. The square bursts alternate 600 frames of signal with 600 of silence, flipping sign
// every 20 frames on the left and 21 on the right: at frame 20 the left is already at -4 while the
// right is still at 4. That tests both sudden onsets and channels that move apart.
INSTANTIATE_TEST_SUITE_P(
    Table, HotOutput,
    ::testing::Values(
        HotCase{"WhiteNoisePlus12dB",
                [](size_t, uint32_t, std::mt19937& r) { return std::uniform_real_distribution<float>(-4, 4)(r); }, 1},
        HotCase{"GaussianNoisePlus12dB",
                [](size_t, uint32_t, std::mt19937& r) { return std::normal_distribution<float>(0, 4)(r); }, 2},
        HotCase{"Tones19kHzAnd23kHzPlus12dB",
                [](size_t i, uint32_t c, std::mt19937&) {
                    return 4.0f * float(std::sin(2 * kPi * (c ? 23000 : 19000) * i / 48000.0));
                },
                3},
        HotCase{"SquareBurstsPlus12dB",
                [](size_t i, uint32_t c, std::mt19937&) {
                    return (i / 600) % 2 ? 0.0f : ((i / (20 + c)) % 2 ? -4.0f : 4.0f);
                },
                4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
