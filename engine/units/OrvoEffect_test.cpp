/*
 * Exercises OrvoEffect on its own and inside a graph engine: loading, connecting, parameter
 * writes, ramps, source detection and latency. Tests that need a graph share a fixture whose
 * load() sets both formats before it hands the effect to the engine, and whose render() drives the
 * effect's own unit for one cycle of 256 frames. In the ramp tests the order matters: render
 * cycles run first, then serviceRenderResults() brings their outcome to the values the test reads.
 * Source detection runs on plain buffer lists, and the latency tests wire small units together by
 * hand, so neither needs an engine.
 */
#include "engine/units/OrvoEffect.h"

#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/OVUnitRenderDelegate.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Graph.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using enginetest::TestEffect;

constexpr double kRate = 48000;

// Writes one float per frame into each buffer, which fits buffers that hold a single channel. An
// interleaved stereo buffer would have just its first half cleared.
au::OSStatus silence(void*, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames, au::BufferList* data) {
    for (au::AudioBuffer& b : *data) {
        std::fill(b.floats(), b.floats() + frames, 0.0f);
    }
    return au::kNoErr;
}

class OrvoEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test units are registered before a test can load an effect, because a load has to
        // find the unit by its component description.
        enginetest::registerTestUnits();
        engine = LTAudioGraphEngine::initDefaultEngine(false);
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on to
        // use a null engine.
        ASSERT_TRUE(engine);
    }

    // Loads the effect through the engine with the formats given and returns the completion's error.
    std::optional<fnd::Error> load(const std::shared_ptr<OrvoEffect>& effect, uint32_t inChannels = 2,
                                   uint32_t outChannels = 2) {
        // Both formats are set before the load, since the load is what applies them to the new
        // node.
        effect->setInputFormat(au::StreamDescription::float32(kRate, inChannels));
        effect->setOutputFormat(au::StreamDescription::float32(kRate, outChannels));
        bool done = false;
        std::optional<fnd::Error> result;
        // The callback captures local variables by reference. That holds only because it runs
        // before loadUnit() returns; a later call would write to variables that are gone, which is
        // why done is checked below.
        engine->loadUnit(effect, [&](std::optional<fnd::Error> error) {
            done = true;
            result = std::move(error);
        });
        EXPECT_TRUE(done) << "the graph engine loads synchronously";
        return result;
    }

    // One render cycle of the effect's own unit, fed silence.
    static void render(OrvoEffect& effect, double sampleTime) {
        au::AudioUnit* unit = effect.audioUnit()->audioUnit();
        // The callback takes the place of an upstream unit on input bus 0, so an effect with no
        // connection can still render.
        unit->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&silence});
        unit->initialize();
        // The number of buffers comes from the unit's current output format, so the helper works
        // for whatever channel count the load settled on.
        au::BufferList list(unit->streamFormat(au::kScopeOutput, 0).bufferCount());
        uint32_t flags = 0;
        const auto stamp = au::TimeStamp::withSampleTime(sampleTime);
        // A failed ASSERT_EQ returns from this helper alone; the calling test carries on with its
        // next cycle.
        ASSERT_EQ(unit->render(&flags, &stamp, 0, 256, &list), au::kNoErr);
    }

    std::shared_ptr<LTAudioGraphEngine> engine;
};

TEST_F(OrvoEffectTest, AUnitWithoutAComponentLoadsWithoutANode) {
    auto effect = std::make_shared<OrvoEffect>();
    bool done = false;
    // This asks the effect itself rather than the engine, so no formats are applied and having no
    // unit is not an error. The same effect fails when it goes through load() below.
    effect->loadAudioNodesIntoGraph(engine, [&](std::optional<fnd::Error> error) {
        EXPECT_FALSE(error);
        done = true;
    });
    EXPECT_TRUE(done) << "completes at once";
    EXPECT_FALSE(effect->audioUnit());
    EXPECT_FALSE(effect->hasAudioNode());
    // Formats have nowhere to go, so the full load reports that.
    EXPECT_TRUE(load(effect));
}

TEST_F(OrvoEffectTest, LoadingMakesANodeAppliesSettingsAndFormats) {
    // The gain is stored while there is no node, so the change hook has no unit to push it to.
    // During the load TestEffect::applySettings() replays the stored values, and that is how 0.5
    // reaches the unit.
    auto effect = TestEffect::gain(0.5f);
    EXPECT_FALSE(load(effect, 2, 2));
    ASSERT_TRUE(effect->hasAudioNode());
    EXPECT_TRUE(effect->isInGraph());
    EXPECT_FALSE(effect->isPaused());
    au::AudioUnit* unit = effect->audioUnit()->audioUnit();
    EXPECT_EQ(unit->streamFormat(au::kScopeInput, 0), au::StreamDescription::float32(kRate, 2));
    EXPECT_EQ(unit->streamFormat(au::kScopeOutput, 0), au::StreamDescription::float32(kRate, 2));
    EXPECT_EQ(unit->maximumFramesPerSlice(), 4096u);
    // Starts at 0, not at the expected 0.5, so a getParameter() that wrote nothing would fail the
    // check.
    float gain = 0;
    unit->getParameter(0, au::kScopeGlobal, 0, &gain);
    EXPECT_EQ(gain, 0.5f) << "the stored value reaches the new node";

    EXPECT_EQ(engine->unloadUnit(*effect), au::kNoErr);
    EXPECT_FALSE(effect->audioUnit());
    EXPECT_FALSE(effect->isInGraph());
    EXPECT_TRUE(effect->isPaused());
}

TEST_F(OrvoEffectTest, AMissingComponentFailsTheLoadAndLeavesNoNode) {
    // Created ahead of load(), whose messages it has to collect.
    fnd::LogCapture log;
    auto effect = std::make_shared<TestEffect>(enginetest::kMissingUnitDescription);
    auto error = load(effect);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "LTAudioSystem");
    EXPECT_NE(error->code(), 0);
    EXPECT_FALSE(effect->hasAudioNode());
    EXPECT_FALSE(effect->isInGraph());
    // One failure is logged twice, first where the node could not be added and again where the
    // engine gives up the load.
    EXPECT_TRUE(log.contains("Playthrough Error addNode: "));
    EXPECT_TRUE(log.contains("Playthrough Error loadUnitIntoEngine: "));
}

TEST_F(OrvoEffectTest, InvalidFormatsAreLoggedAndNotApplied) {
    fnd::LogCapture log;
    auto effect = TestEffect::gain(1.0f);
    // Zero input channels make the format invalid. The load still completes without an error and
    // keeps its node, so the log is where the rejected format shows.
    EXPECT_FALSE(load(effect, 0, 2));
    EXPECT_TRUE(effect->hasAudioNode());
    EXPECT_TRUE(log.contains("Orvo Error: AudioSystem: hasValidFormat false"));
}

TEST_F(OrvoEffectTest, OutputChannelsFollowWhatTheUnitSupports) {
    auto wildcard = TestEffect::gain(1.0f);
    load(wildcard, 6, 6);
    EXPECT_EQ(wildcard->audioUnit()->audioUnit()->streamFormat(au::kScopeOutput, 0).channelsPerFrame, 6u);

    auto stereo = std::make_shared<TestEffect>(enginetest::kTestStereoOutDescription);
    // Six channels are asked for on both sides, as above, but this unit's output stays at two. The
    // output format is therefore fitted to the unit and not simply copied from the request.
    load(stereo, 6, 6);
    EXPECT_EQ(stereo->audioUnit()->audioUnit()->streamFormat(au::kScopeOutput, 0).channelsPerFrame, 2u);
}

TEST_F(OrvoEffectTest, ConnectingWithoutAPreviousUnitConnectsNothing) {
    auto effect = TestEffect::gain(1.0f);
    load(effect);
    // A null previous unit is a valid argument: the call succeeds and leaves no active connection,
    // and removing a connection that was never made succeeds as well.
    EXPECT_EQ(effect->connectToUnit(nullptr, *engine), au::kNoErr);
    EXPECT_FALSE(effect->hasActiveConnection());
    EXPECT_EQ(effect->removeConnectionfromGraph(*engine), au::kNoErr);

    auto previous = TestEffect::filter();
    load(previous);
    // The upstream effect comes first and the receiving one second. The connection is recorded on
    // the receiving effect, so that is the one to ask and the one to pass when removing it.
    EXPECT_EQ(engine->connectUnit(previous.get(), *effect), au::kNoErr);
    EXPECT_TRUE(effect->hasActiveConnection());
    EXPECT_EQ(engine->audioGraph()->numberOfConnections(), 1u);
    EXPECT_EQ(engine->removeConnectionforUnit(*effect), au::kNoErr);
    EXPECT_FALSE(effect->hasActiveConnection());
    EXPECT_EQ(engine->audioGraph()->numberOfConnections(), 0u);
}

TEST_F(OrvoEffectTest, ChannelModeFollowsTheInputChannels) {
    // Pairs of input channels and expected mode: 3 to 6 channels share mode 2, and both 7 and 8
    // give mode 3. Zero channels count like stereo, not like mono, so the mode does not simply
    // grow with the channel count.
    const std::pair<uint32_t, int> cases[] = {{1, 0}, {0, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {8, 3}};
    OrvoEffect effect;
    for (auto [channels, mode] : cases) {
        effect.setInputFormat(au::StreamDescription::float32(kRate, channels));
        EXPECT_EQ(effect.channelMode(), mode) << channels << " channels";
    }
}

// ---- Parameters

class CountingEffect : public OrvoEffect {
public:
    // A bit mask in which 2 permits reading and 4 permits writing.
    uint32_t lt_getParameterAvailability() const override { return availability; }
    void lt_willChangeParameter(uint32_t id) override { calls.push_back("will " + std::to_string(id)); }
    // Records the call and then lets the base class store the value; without the forward the reads
    // in the tests would find nothing. The hooks before and after the change only record.
    void lt_updateParameterValue(std::any value, uint32_t id) override {
        calls.push_back("update " + std::to_string(id));
        OrvoEffect::lt_updateParameterValue(std::move(value), id);
    }
    void lt_didChangeParameter(uint32_t id) override { calls.push_back("did " + std::to_string(id)); }

    // 6 is 2 + 4, so reads and writes are both allowed until a test narrows it.
    uint32_t availability = 6;
    std::vector<std::string> calls;
};

TEST(OrvoEffectParameters, WritesGoThroughTheHooksInOrder) {
    CountingEffect effect;
    EXPECT_EQ(effect.valueForParameterId(3), 0.0f) << "never set";
    effect.setValueForParameter(0.75f, 3);
    EXPECT_EQ(effect.calls, (std::vector<std::string>{"will 3", "update 3", "did 3"}));
    EXPECT_EQ(effect.valueForParameterId(3), 0.75f);
    EXPECT_EQ(effect.renderValueForParameterId(3), 0.75f);
    // Id 9 was never set, so the render-side read returns the fallback passed by the caller.
    EXPECT_EQ(effect.renderValueForParameterId(9, -1.0f), -1.0f);

    effect.setCustomValue(fnd::Value(fnd::Dictionary{{"0", 3.0}}), 8);
    EXPECT_EQ(effect.valueForParameterId(8), 0.0f) << "a custom object is not a number";
    EXPECT_EQ(std::any_cast<fnd::Value>(effect.customValueForParameterId(8))["0"].doubleValue(), 3.0);

    // Drops the calls made by the writes above, so what remains comes from reloadValues() alone.
    effect.calls.clear();
    // A reload changes no value, so it skips the "will" and "update" hooks and calls just "did".
    // Id 8 holds a custom object and is not replayed.
    effect.reloadValues();
    EXPECT_EQ(effect.calls, (std::vector<std::string>{"did 3"}));
}

TEST(OrvoEffectParameters, TheAvailabilityMaskGuardsReadsAndWrites) {
    CountingEffect effect;
    effect.setValueForParameter(1.5f, 2);
    effect.availability = 2; // read only
    // Without the write bit the value is dropped without an error, and the earlier 1.5 stays.
    effect.setValueForParameter(4.0f, 2);
    EXPECT_EQ(effect.valueForParameterId(2), 1.5f);
    // The 1.5 was stored before, but without the read bit a numeric read gives 0 and a custom read
    // gives an empty std::any.
    effect.availability = 4; // write only
    EXPECT_EQ(effect.valueForParameterId(2), 0.0f);
    EXPECT_FALSE(effect.customValueForParameterId(2).has_value());
}

TEST_F(OrvoEffectTest, MuteSwitchesTheBypassOfTheUnit) {
    auto effect = TestEffect::gain(1.0f);
    load(effect);
    effect->setMute(true);
    EXPECT_EQ(effect->applyMuteState(), au::kNoErr);
    EXPECT_TRUE(effect->audioUnit()->audioUnit()->isBypassed());
    effect->setMute(false);
    effect->applyMuteState();
    EXPECT_FALSE(effect->audioUnit()->audioUnit()->isBypassed());

    // Capturing starts before the failing call, because the error text is expected on standard
    // output.
    testing::internal::CaptureStdout();
    OrvoEffect nodeless;
    EXPECT_NE(nodeless.lt_changeByPassState(1), au::kNoErr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("LTAudioSystem Error: -50 ->  "
                                                          "LTAudioSystem/LTAudioSystem/OrvoEffect:  "),
              std::string::npos);
}

// ---- Parameter ramp

TEST_F(OrvoEffectTest, ARampRaisesTheValueOnceForEachOf86RenderCycles) {
    auto effect = TestEffect::gain(0.0f);
    load(effect);
    // The change is split into 86 equal stages, one for each render cycle. From 0 to 8.6 that is
    // 0.1 per cycle, so 40 cycles give 4.0 and 86 give 8.6.
    effect->rampPresetChanges({{0, 8.6f}});
    EXPECT_TRUE(effect->isRamping());
    for (int cycle = 0; cycle < 40; ++cycle) {
        render(*effect, cycle * 256.0);
    }
    // The render cycles hand over their progress, and this call applies it on the calling thread,
    // so it has to come before the values are read.
    effect->serviceRenderResults();
    EXPECT_NEAR(effect->valueForParameterId(0), 4.0f, 1e-4);
    EXPECT_EQ(effect->currentAnimationStep(), 40);
    // Sixty more cycles go 14 past the end of the ramp. The step must stop at 86 and the value at
    // 8.6 instead of running on to 10.0.
    for (int cycle = 40; cycle < 100; ++cycle) {
        render(*effect, cycle * 256.0);
    }
    effect->serviceRenderResults();
    EXPECT_NEAR(effect->valueForParameterId(0), 8.6f, 1e-4);
    EXPECT_EQ(effect->currentAnimationStep(), 86);
    EXPECT_FALSE(effect->isRamping()) << "the ramp stops after its 86 cycles";
    float pushed = 0;
    effect->audioUnit()->audioUnit()->getParameter(0, au::kScopeGlobal, 0, &pushed);
    EXPECT_NEAR(pushed, 8.6f, 1e-4) << "every stage went through the change hook";

    // A second ramp runs its full length too.
    effect->rampPresetChanges({{0, 0.0f}});
    // This ramp goes from 8.6 down to 0, or -0.1 per cycle. It can reach 0 only if counting starts
    // afresh and not at the 86 where the first ramp ended.
    for (int cycle = 0; cycle < 86; ++cycle) {
        // The first ramp's last stamp was 99 * 256 = 25344, so starting at 100000 keeps sample
        // time moving forward.
        render(*effect, 100000 + cycle * 256.0);
    }
    effect->serviceRenderResults();
    EXPECT_NEAR(effect->valueForParameterId(0), 0.0f, 1e-4);
    EXPECT_FALSE(effect->isRamping());
}

// An effect whose render code hands something to the main thread, and the pacing that collects it.
class ReportingEffect : public TestEffect {
public:
    using TestEffect::TestEffect;
    using OrvoEffect::setPacesRenderResults;
    int applied = 0;

protected:
    // Counts how often serviceRenderResults() reaches the subclass.
    void applyRenderResults() override { ++applied; }
};

TEST_F(OrvoEffectTest, SubclassResultsAreAppliedWithEveryServiceAndOutliveARamp) {
    auto effect = std::make_shared<ReportingEffect>(enginetest::kTestGainDescription);
    load(effect);
    effect->serviceRenderResults();
    EXPECT_EQ(effect->applied, 1);

    effect->setPacesRenderResults(true);
    effect->rampPresetChanges({{0, 1.0f}});
    // Ninety cycles carry the ramp past its 86 stages, so the first service call after them ends
    // it and the second runs with no ramp active.
    for (int cycle = 0; cycle < 90; ++cycle) {
        render(*effect, cycle * 256.0);
    }
    effect->serviceRenderResults();
    EXPECT_FALSE(effect->isRamping());
    EXPECT_NEAR(effect->valueForParameterId(0), 1.0f, 1e-4);
    effect->serviceRenderResults();
    // The three explicit service calls account for the whole count, so neither switching pacing on
    // nor the 90 render cycles ran the hook in between.
    EXPECT_EQ(effect->applied, 3) << "the hook runs with or without a ramp";
    effect->setPacesRenderResults(false);
}

TEST(OrvoEffectRamp, OutsideTheGraphARampDoesNothing) {
    TestEffect effect;
    effect.rampPresetChanges({{0, 1.0f}});
    EXPECT_FALSE(effect.isRamping());
    // The stage size is worked out even though no ramp starts: from 0 to 1 in 86 stages is 1/86
    // per cycle.
    EXPECT_EQ(effect.parameterAnimationInfo().at(0), 1.0f / 86.0f);
}

// ---- Source detection

struct Buffers {
    // Owns the samples that the buffers in list point to, so the two have to live together.
    std::vector<std::vector<float>> memory;
    au::BufferList list;

    explicit Buffers(const std::vector<float>& levels, uint32_t frames = 64) : list(uint32_t(levels.size())) {
        // All sample vectors are made before the next loop takes their addresses, and memory does
        // not grow after that.
        for (float level : levels) {
            memory.emplace_back(frames, level);
        }
        for (uint32_t i = 0; i < list.count(); ++i) {
            // One channel per buffer, with the size in bytes at four per float: 64 frames make 256
            // bytes.
            list[i] = {1, frames * 4, memory[i].data()};
        }
    }
};

struct SourceCase {
    const char* name;
    // One constant level for each buffer, in buffer order. The sign does not matter: -0.5 counts
    // as sound.
    std::vector<float> levels;
    uint64_t mode;
    uint32_t active;
};

class SourceDetection : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceDetection, CountsTheChannelsThatCarrySound) {
    const SourceCase& c = GetParam();
    OrvoEffect effect;
    // One layout of eight labels serves all cases. Buffers match labels by position, so a list of
    // two buffers uses just the first two.
    effect.configureInputChannelLayout(
        std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2, 3, 4, 5, 6, 55, 56})));
    Buffers buffers(c.levels);
    const LTAudioSourceChannelInfo& info = effect.generateAudioSourceChannelInfo(buffers.list);
    EXPECT_EQ(info.mode, c.mode);
    EXPECT_EQ(info.count, c.active);
    // The mode has to agree whether it is read from the full info or asked for alone.
    EXPECT_EQ(effect.generateAudioSourceChannelMode(buffers.list), c.mode);
    EXPECT_EQ(effect.getAudioSourceInfo().count, c.active) << "the main thread sees the same";
}

// Seven audible channels still give mode 3, and mode 4 takes all eight. In BelowTheFloor the first
// buffer holds 1e-8, which is not zero but counts as silence, so the second channel alone is
// active.
INSTANTIATE_TEST_SUITE_P(Table, SourceDetection,
                         ::testing::Values(SourceCase{"RightSilent", {0.5f, 0.0f}, 1, 1},
                                           SourceCase{"Stereo", {0.5f, -0.5f}, 2, 2},
                                           SourceCase{"Seven", {1, 1, 1, 1, 1, 1, 1, 0}, 3, 7},
                                           SourceCase{"Eight", {1, 1, 1, 1, 1, 1, 1, 1}, 4, 8},
                                           SourceCase{"BelowTheFloor", {1e-8f, 0.5f}, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SourceDetectionDetails, NamesBuffersByTheLayoutAndKeepsTheModeThroughSilence) {
    OrvoEffect effect;
    // The labels are deliberately out of order: buffer 0 is right, buffer 1 is left, and 42 names
    // no channel. With no center label, that index is -1.
    effect.configureInputChannelLayout(
        std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({2, 1, 42})));
    EXPECT_EQ(effect.getLeftChannelIndex(), 1);
    EXPECT_EQ(effect.getRightChannelIndex(), 0);
    EXPECT_EQ(effect.getCenterChannelIndex(), -1);

    Buffers sound({0.0f, 0.3f, 0.3f});
    const LTAudioSourceChannelInfo& info = effect.generateAudioSourceChannelInfo(sound.list);
    ASSERT_EQ(info.count, 1u) << "a buffer whose label names no channel is not recorded";
    EXPECT_EQ(info.activeChannels[0].channel, LTAudioSourceChannel::Left);
    EXPECT_EQ(info.bufferIndexOf(LTAudioSourceChannel::Left), 1);
    // The layout places the right channel at buffer 0, but that buffer is silent. This lookup
    // covers recorded channels, so it gives -1 where getRightChannelIndex() gives 0.
    EXPECT_EQ(info.bufferIndexOf(LTAudioSourceChannel::Right), -1);

    Buffers silent({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(effect.generateAudioSourceChannelInfo(silent.list).empty());
    EXPECT_EQ(effect.generateAudioSourceChannelMode(silent.list), 1u) << "the mode stays as it was";
    EXPECT_TRUE(effect.getAudioSourceInfo().empty());
}

TEST(SourceDetectionDetails, IdentifyingTheSourceCountsEveryNonEmptyBuffer) {
    OrvoEffect effect;
    effect.configureInputChannelLayout(
        std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2, 3})));
    // With this setting a buffer counts by its byte size and not by its level, so silent buffers
    // are recorded too.
    effect.setTestConfigInfo(fnd::Value{{"identify_source", true}});
    Buffers buffers({0.0f, 0.0f, 0.0f});
    // An empty buffer is left out, which makes the count 2 of 3.
    buffers.list[2].dataByteSize = 0;
    EXPECT_EQ(effect.generateAudioSourceChannelInfo(buffers.list).count, 2u);
    EXPECT_EQ(effect.generateAudioSourceChannelMode(buffers.list), 3u);
}

class ModeDelegate : public OVUnitRenderDelegate {
public:
    void didRenderAudio(const au::BufferList&, int64_t) override {}
    void didUpdateSourceMode() override { ++updates; }
    int updates = 0;
};

// ---- The source mode a stream's format stands for

struct FormatCase {
    const char* name;
    // At least 1, since the test writes levels[0].
    uint32_t channels;
    std::optional<std::vector<uint32_t>> labels; // none: no layout
    uint64_t mode;
};

class FormatSourceMode : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatSourceMode, FollowsTheChannelCountAndTheLabels) {
    const FormatCase& c = GetParam();
    OrvoEffect effect;
    effect.setInputFormat(au::StreamDescription::float32(kRate, c.channels));
    if (c.labels) {
        effect.configureInputChannelLayout(
            std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(*c.labels)));
    }
    EXPECT_EQ(effect.sourceModeOfFormat(), c.mode);
    // Which channels happen to be audible does not move it.
    std::vector<float> levels(c.channels, 0.0f);
    // For SevenOne, detection would now find a single active channel, yet the mode of the format
    // has to stay at 4.
    levels[0] = 0.5f;
    Buffers oneAudible(levels);
    effect.generateAudioSourceChannelInfo(oneAudible.list);
    EXPECT_EQ(effect.sourceModeOfFormat(), c.mode);
}

// Label numbers in the form withLabels() takes them. Unused marks a channel without a named
// position.
constexpr uint32_t L = 1, R = 2, C = 3, LFE = 4, Ls = 5, Rs = 6, Lss = 55, Rss = 56, Unused = 0;

// With a layout, the labels inside the stream decide: seven channels that include 55 and 56 give
// 4, while in SidesBeyondTheStream those two sit at positions 7 and 8 of a six-channel stream and
// do not count, so it gives 3. Six channels with just 1 and 2 labelled give 2. Without a layout
// the channel count decides: 2, 6 and 8 channels give 2, 3 and 4.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatSourceMode,
    ::testing::Values(FormatCase{"Mono", 1, std::vector<uint32_t>{L}, 1}, FormatCase{"Stereo", 2, std::vector{L, R}, 2},
                      FormatCase{"StereoWithoutLayout", 2, std::nullopt, 2},
                      FormatCase{"ThreeZero", 3, std::vector{L, R, C}, 3},
                      FormatCase{"FourZero", 4, std::vector{L, R, Ls, Rs}, 3},
                      FormatCase{"FiveOne", 6, std::vector{L, R, C, LFE, Ls, Rs}, 3},
                      FormatCase{"SevenOne", 8, std::vector{L, R, C, LFE, Ls, Rs, Lss, Rss}, 4},
                      FormatCase{"SevenZeroHasSides", 7, std::vector{L, R, C, Ls, Rs, Lss, Rss}, 4},
                      FormatCase{"SixChannelsOnlyFrontsLabelled", 6, std::vector{L, R, Unused, Unused, Unused, Unused},
                                 2},
                      FormatCase{"SidesBeyondTheStream", 6, std::vector{L, R, C, LFE, Ls, Rs, Lss, Rss}, 3},
                      FormatCase{"EightWithoutLayout", 8, std::nullopt, 4},
                      FormatCase{"SixWithoutLayout", 6, std::nullopt, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Latency

// A unit that passes nothing and reports a fixed latency.
class LatencyUnit : public au::AudioUnit {
public:
    LatencyUnit(double seconds, uint32_t inputs = 1, uint32_t outputs = 1)
        : au::AudioUnit(au::ComponentDescription{}, inputs, outputs), seconds_(seconds) {}
    // Feeds input bus of this unit from output sourceBus of source. The connection holds a bare
    // pointer, so source has to stay alive while this unit is in use.
    void from(LatencyUnit& source, uint32_t bus = 0, uint32_t sourceBus = 0) {
        ASSERT_EQ(setPropertyValue(au::kPropertyMakeConnection, au::kScopeInput, bus,
                                   au::Connection{&source, sourceBus, bus}),
                  au::kNoErr);
    }

protected:
    au::OSStatus renderBus(uint32_t&, const au::TimeStamp&, uint32_t, uint32_t, au::BufferList&) noexcept override {
        return au::kNoErr;
    }
    double latencySeconds() const override { return seconds_; }

private:
    double seconds_;
};

// Presents a unit as an engine node without owning it, so the unit must outlive the node.
class UnitNode : public LTAudioEngineNode {
public:
    explicit UnitNode(au::AudioUnit* unit) : unit_(unit) {}
    au::AudioUnit* audioUnit() const override { return unit_; }
    bool supportsParameter(uint32_t) const override { return true; }

private:
    au::AudioUnit* unit_;
};

// An effect whose network runs from one unit to another.
class NetworkEffect : public OrvoEffect {
public:
    // Each end gets a node of its own, even when both are the same unit. A single-unit effect is
    // thus recognised by its unit, since its two node pointers differ.
    NetworkEffect(au::AudioUnit& first, au::AudioUnit& last)
        : first_(std::make_shared<UnitNode>(&first)), last_(std::make_shared<UnitNode>(&last)) {}
    std::shared_ptr<LTAudioEngineNode> getInputAudioUnit() const override { return first_; }
    std::shared_ptr<LTAudioEngineNode> getOutputAudioUnit() const override { return last_; }

private:
    std::shared_ptr<LTAudioEngineNode> first_;
    std::shared_ptr<LTAudioEngineNode> last_;
};

TEST(Latency, AnEffectReportsItsLongestPathFromInputToOutput) {
    // upstream -> in -> split -> (slow | fast) -> mix: the slow branch decides, the upstream unit is not the
    // effect's.
    LatencyUnit upstream(0.100);
    LatencyUnit in(0.001);
    // One input and two outputs with no latency of its own, so the two branches differ only by the
    // units on them.
    LatencyUnit split(0, 1, 2);
    LatencyUnit slow(0.005);
    LatencyUnit fast(0.002);
    LatencyUnit mix(0.0005, 2, 1);
    in.from(upstream);
    split.from(in);
    slow.from(split, 0, 0);
    fast.from(split, 0, 1);
    mix.from(slow, 0);
    mix.from(fast, 1);
    auto effect = std::make_shared<NetworkEffect>(in, mix);
    // 1 ms + 5 ms + 0.5 ms = 6.5 ms. The 2 ms branch is shorter and drops out, and the 100 ms lie
    // before the effect's input unit.
    EXPECT_DOUBLE_EQ(effect->latencySeconds(), 0.001 + 0.005 + 0.0005);

    // A bypassed unit passes its input straight on and adds nothing.
    ASSERT_EQ(slow.setPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, uint32_t{1}), au::kNoErr);
    // With the slow unit counting as 0 ms, the other branch is the longest: 1 ms + 2 ms + 0.5 ms =
    // 3.5 ms.
    EXPECT_DOUBLE_EQ(effect->latencySeconds(), 0.001 + 0.002 + 0.0005);

    // One unit for input and output: its own latency.
    LatencyUnit single(0.003);
    single.from(upstream);
    EXPECT_DOUBLE_EQ(NetworkEffect(single, single).latencySeconds(), 0.003);
}

TEST(Latency, ALineAddsItsEndsAndTheEffectsItConnected) {
    LatencyUnit source(0.0001);
    LatencyUnit first(0.004);
    // Left unwired on purpose: whether it counts depends on its effect's connection state and not
    // on the units' wiring.
    LatencyUnit left(0.020);
    LatencyUnit destination(0.003);
    first.from(source);
    destination.from(first);
    auto sourceUnit = std::make_shared<NetworkEffect>(source, source);
    auto placed = std::make_shared<NetworkEffect>(first, first);
    auto leftOut = std::make_shared<NetworkEffect>(left, left);
    auto destinationUnit = std::make_shared<NetworkEffect>(destination, destination);
    // Sets by hand the state that marks an effect as connected, as no engine takes part here.
    placed->setHasActiveConnectionState(true);
    // 0.1 ms + 4 ms + 3 ms = 7.1 ms. The effect without an active connection is left out, and a
    // null entry in the list is skipped.
    EXPECT_DOUBLE_EQ(OrvoEffect::lineLatencySeconds(*sourceUnit, {placed, leftOut, nullptr}, *destinationUnit),
                     0.0001 + 0.004 + 0.003);
    // Changing the state alone adds the 20 ms, for 27.1 ms in all.
    leftOut->setHasActiveConnectionState(true);
    EXPECT_DOUBLE_EQ(OrvoEffect::lineLatencySeconds(*sourceUnit, {placed, leftOut}, *destinationUnit),
                     0.0001 + 0.004 + 0.020 + 0.003);
    // An effect without nodes adds nothing.
    EXPECT_EQ(OrvoEffect().latencySeconds(), 0.0);
}

TEST(SourceDetectionDetails, ASourceModeChangeIsToldOnce) {
    OrvoEffect effect;
    auto delegate = std::make_shared<ModeDelegate>();
    effect.setDelegate(delegate);
    effect.setAudioSourceMode(2);
    // Setting the same mode again must not reach the delegate, so the count stays at 1.
    effect.setAudioSourceMode(2);
    EXPECT_EQ(delegate->updates, 1);
    EXPECT_EQ(effect.getAudioSourceMode(), 2u);
}

} // namespace
