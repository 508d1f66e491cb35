/*
 * Drives a whole playback chain against a simulated audio device and judges it by the samples the
 * device records, the steps its units write to a log and the answers its completions give. Each
 * fixture test gets a chain between a test source and a counting output unit, prepares it with
 * gain or filter effects and then plays, switches, reloads or destroys it. Source, output and
 * named effects share one log, so the order of steps across units can be compared. Preparations
 * and rebuilds may finish on the main queue, so helpers wait for the answer before a test goes on.
 * Sample checks wait out the 32-cycle fade that follows an engine start or a mute change.
 */
#include "engine/chain/LTDefaultAudioSystem.h"

#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/TestSourceUnit.h"
#include "engine/units/LTAVAudioEngine.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/testsupport/TestEffects.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/Graph.h"
#include "platform/audio/units/OutputUnit.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

namespace {

using enginetest::ChainHarness;
using enginetest::TestEffect;
using enginetest::TestSourceUnit;
using enginetest::TestTone;
using Log = std::shared_ptr<std::vector<std::string>>;

// Frames in one simulated device cycle. Recording lengths and sample indexes are multiples of it,
// so it has to match the cycle size of the device: 40 cycles are 20480 frames, and the last one is
// index 20479.
constexpr uint32_t kCycle = 512;

// The chain's output unit, telling its steps into the log.
class LoggingOutput : public LTOutputUnit {
public:
    // Counts before the base class runs, so a load that fails or is still under way is counted
    // too.
    void loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override {
        ++loads;
        LTOutputUnit::loadUnitIntoEngine(engine, std::move(completion));
    }
    // The line is written before the base call, so the log shows the order in which the chain
    // asked for the steps, whatever their result.
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override {
        note("destination disconnect");
        return LTOutputUnit::removeConnectionfromGraph(engine);
    }
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override {
        note("destination unload");
        return LTOutputUnit::unloadAudioNodesFromEngine(engine);
    }
    void startFading() override {
        ++fadesStarted;
        LTOutputUnit::startFading();
    }
    // Does nothing until a log is set, which lets the unit be built before the fixture hands it
    // one.
    void note(const std::string& line) {
        if (log) {
            log->push_back(line);
        }
    }
    Log log;
    int loads = 0;
    int fadesStarted = 0;
};

// Returns the effect it was given, so a factory call can be wrapped in place.
std::shared_ptr<TestEffect> named(std::shared_ptr<TestEffect> effect, const Log& log, const std::string& name) {
    effect->setLog(log, name);
    return effect;
}

// Compares entire lines, so counting "a connect" does not pick up "a disconnect".
size_t countOf(const Log& log, const std::string& line) {
    return size_t(std::count(log->begin(), log->end(), line));
}

class LTDefaultAudioSystemTest : public ::testing::Test {
protected:
    // The output knows its device and channel layout before the chain is built around it. Both
    // formats are set here as well, so a preparation has no need to load the destination an extra
    // time to learn them.
    void SetUp() override {
        device = harness.addDevice(2);
        source->setLog(log);
        output->log = log;
        output->setOutputDeviceId(device);
        output->configureInputChannelLayout(
            std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2})));
        chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
        chain->setOutputDeviceChannelCount(2);
        chain->setInputFormatDescription(au::StreamDescription::float32(48000, 2));
        chain->setOutputFormatDescription(au::StreamDescription::float32(48000, 2));
    }
    // Takes the chain down while the harness and both end units still exist; the members
    // themselves are destroyed only after this.
    void TearDown() override {
        if (chain) {
            chain->destroySystem();
        }
    }

    // Prepares the chain and waits for the answer. A failed preparation and one that never answers
    // both return false, but only the missing answer fails the test here, so a test can expect
    // false for a real failure. The tone goes to the fixture's source, and only after success.
    bool prepare(const LTDefaultAudioSystem::Effects& effects) {
        const auto result = harness.prepare(*chain, effects);
        EXPECT_TRUE(result.has_value()) << "the preparation never completed";
        if (result.value_or(false)) {
            tone.feed(*source);
        }
        return result.value_or(false);
    }
    // Starts the engine and runs `cycles` device cycles into a fresh recording.
    std::shared_ptr<const hal::Recording> play(uint32_t cycles) {
        // Recording begins before the engine starts, so frame 0 of a first run is the first frame
        // the chain delivers. A running engine is left as it is, which lets a second call carry on
        // from the first and catch the cycles right after a switch.
        auto recording = harness.sim->startRecording(device, cycles * kCycle);
        if (!chain->audioEngine()->isRunning()) {
            EXPECT_EQ(chain->audioEngine()->startEngine(), au::kNoErr);
        }
        EXPECT_TRUE(harness.sim->runCycles(device, cycles));
        return recording;
    }
    // Passes a completion to `call` and waits until it has been answered. No answer gives false
    // like a reported failure, so expecting true proves both that the completion ran and that it
    // succeeded.
    bool reload(const std::function<void(LTDefaultAudioSystem::Completion)>& call) {
        std::optional<bool> result;
        call([&](bool success) { result = success; });
        ChainHarness::runUntil([&] { return result.has_value(); });
        return result.value_or(false);
    }

    // Declared first and therefore destroyed last, after the chain and the units that use its
    // device.
    ChainHarness harness;
    hal::ObjectID device = 0;
    Log log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<TestSourceUnit> source = std::make_shared<TestSourceUnit>();
    std::shared_ptr<LoggingOutput> output = std::make_shared<LoggingOutput>();
    std::shared_ptr<LTDefaultAudioSystem> chain;
    // A steady level per channel, 0.4 on the first and -0.2 on the second, so gains can be read
    // straight off a sample and swapped channels would show.
    TestTone tone{{0.4f, -0.2f}};
};

// ---- Preparation

class ChainOnBothEngines : public LTDefaultAudioSystemTest, public ::testing::WithParamInterface<bool> {};

// Runs once per engine kind. The sawtooth changes from frame to frame, so a lost, repeated or
// shifted frame would break the comparison, which a steady tone would hide.
TEST_P(ChainOnBothEngines, PreparesAndPlaysTheEffectsSampleForSample) {
    chain->setUseAVAudioEngine(GetParam());
    tone = TestTone({0.4f, -0.2f}, TestTone::Shape::Sawtooth);
    ASSERT_TRUE(prepare({TestEffect::gain(0.5f), TestEffect::filter(), TestEffect::gain(2.0f)}));
    EXPECT_EQ(dynamic_cast<LTAVAudioEngine*>(chain->audioEngine().get()) != nullptr, GetParam());
    EXPECT_FALSE(chain->isPreparationInProgress());
    EXPECT_FALSE(source->isMute());
    auto recording = play(60);
    ASSERT_EQ(recording->frames(), 60u * kCycle);
    // The first 32 cycles cross-fade from the source's dry frames; after them the chain's output stands alone.
    for (uint32_t channel = 0; channel < 2; ++channel) {
        // The expected signal is rebuilt with the same steps as the three effects: gain 0.5, a
        // filter that moves halfway to its input on each frame, gain 2. Two input frames of 0.4
        // give x = 0.2 both times, y = 0.1 then 0.15, and output 0.2 then 0.3.
        float y = 0;
        for (size_t frame = 0; frame < recording->frames(); ++frame) {
            const float x = tone.valueAt(channel, frame) * 0.5f;
            y += 0.5f * (x - y);
            // The filter has memory, so y is computed from frame 0 although the comparison starts
            // later. Starting at cycle 33 leaves one cycle to spare after the fade.
            if (frame >= 33 * kCycle) {
                ASSERT_EQ(recording->sample(frame, channel), y * 2.0f) << "frame " << frame;
            }
        }
    }
}

// The parameter is the value for setUseAVAudioEngine; the lambda turns it into a readable test
// name.
INSTANTIATE_TEST_SUITE_P(Engines, ChainOnBothEngines, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EngineObject" : "Graph"; });

// Calls the chain directly instead of through prepare(), because the point is that the completion
// has run by the time the call returns. With no effect in the line the source is muted, yet its
// sound still reaches the device at its full level of 0.4.
TEST_F(LTDefaultAudioSystemTest, WithoutEffectsTheSourceFeedsTheDestinationAndIsMuted) {
    std::optional<bool> result;
    chain->prepareSystemWithEffects({}, [&](bool success) { result = success; });
    ASSERT_TRUE(result.has_value()) << "no effect loads, so nothing waits for the main queue";
    EXPECT_TRUE(*result);
    EXPECT_TRUE(source->isMute());
    tone.feed(*source);
    auto recording = play(40);
    EXPECT_EQ(recording->sample(40 * kCycle - 1, 0), 0.4f);
}

// A muted effect still gets its node, so it can be put into the line later without being loaded
// first. The 3D effect is muted too and so must not raise the rendering mode. One gain of 0.5 left
// in the line would turn the expected -0.2 into -0.1.
TEST_F(LTDefaultAudioSystemTest, AllMutedEffectsAreLoadedButLeftOut) {
    auto a = named(TestEffect::gain(0.5f), log, "a");
    auto b = named(TestEffect::gain(0.5f), log, "b");
    a->setSupports3D(true);
    a->setMute(true);
    b->setMute(true);
    ASSERT_TRUE(prepare({a, b}));
    EXPECT_TRUE(a->hasAudioNode());
    EXPECT_TRUE(b->hasAudioNode());
    EXPECT_EQ(countOf(log, "a connect") + countOf(log, "b connect"), 0u);
    EXPECT_TRUE(source->isMute());
    EXPECT_EQ(a->renderingMode(), 0);
    EXPECT_EQ(output->renderingMode(), 0);
    EXPECT_EQ(chain->muteStates(), (std::vector<bool>{true, true}));
    auto recording = play(40);
    EXPECT_EQ(recording->sample(40 * kCycle - 1, 1), -0.2f);
}

// One unmuted 3D effect is enough to give mode 1 to the whole line, including the plain effect,
// the output and the quality consultant.
TEST_F(LTDefaultAudioSystemTest, A3DEffectInTheLineSetsTheRenderingMode) {
    auto surround = TestEffect::gain(1.0f);
    surround->setSupports3D(true);
    auto plain = TestEffect::gain(1.0f);
    ASSERT_TRUE(prepare({surround, plain}));
    EXPECT_EQ(surround->renderingMode(), 1);
    EXPECT_EQ(plain->renderingMode(), 1);
    EXPECT_EQ(output->renderingMode(), 1);
    EXPECT_EQ(chain->qualityConsultant()->renderingMode(), 1);
    EXPECT_EQ(surround->initialValuesApplied, 1);
    EXPECT_EQ(chain->qualityConsultant()->qualityUnitsList().count(0), 1u);
}

// An effect that delays the sound in its own render code, as block-based effects do.
class LaggingEffect : public TestEffect {
public:
    // Reports a fixed delay without producing one, which is enough for checking the sum.
    explicit LaggingEffect(double seconds) : seconds_(seconds) {}
    double latencySeconds() const override { return seconds_; }

private:
    double seconds_;
};

// Before the preparation the effect list is empty, so the sum is source plus output. Afterwards
// the connected effect adds 0.004 and the muted one's 0.010 must not appear.
TEST_F(LTDefaultAudioSystemTest, TheLatencyCountsTheEffectsInTheLineOnly) {
    EXPECT_DOUBLE_EQ(chain->latencySeconds(), source->latencySeconds() + output->latencySeconds());
    auto connected = std::make_shared<LaggingEffect>(0.004);
    auto muted = std::make_shared<LaggingEffect>(0.010);
    muted->setMute(true);
    ASSERT_TRUE(prepare({connected, muted}));
    EXPECT_DOUBLE_EQ(chain->latencySeconds(), source->latencySeconds() + 0.004 + output->latencySeconds());
}

// The first load asks the destination for the device's format, and the second puts it in place
// with the format now known. The node count shows that the second load does not pile its nodes on
// top of those of the first.
TEST_F(LTDefaultAudioSystemTest, WithoutFormatsTheDestinationIsLoadedTwiceToLearnTheDevice) {
    chain->invalidateChannelFormats();
    ASSERT_TRUE(prepare({TestEffect::gain(1.0f)}));
    EXPECT_EQ(output->loads, 2);
    EXPECT_EQ(chain->inputFormatDescription().channelsPerFrame, 2u);
    EXPECT_EQ(chain->inputFormatDescription().sampleRate, 48000);
    auto* graph = dynamic_cast<LTAudioGraphEngine*>(chain->audioEngine().get());
    EXPECT_EQ(graph->audioGraph()->nodeCount(), 5u) << "the first load's converters gave way to the second's";
}

// One row of the table: the chain's settings and the channel count they must lead to. Rows are
// filled by position and three flags stand side by side, so a swapped pair would still compile.
struct FormatCase {
    const char* name;
    uint32_t outputChannels;
    int32_t deviceChannels;
    uint64_t surroundMode;
    bool surroundEffect;
    bool spatialEffect;
    bool effectMuted;
    bool optimization;
    uint32_t expected;
};

class OptimizedOutputFormat : public ::testing::TestWithParam<FormatCase> {};

// Nothing is loaded or connected. The result comes from the properties set on the chain and its
// one effect, so plain effects can stand in at both ends.
TEST_P(OptimizedOutputFormat, LowersTheChannelsWhereTheDeviceOrTheEffectsWantIt) {
    const FormatCase& c = GetParam();
    LTDefaultAudioSystem chain(std::make_shared<OrvoEffect>(), std::make_shared<OrvoEffect>());
    auto effect = TestEffect::gain(1.0f);
    effect->setSupports3D(c.surroundEffect);
    effect->setOptimizes5_1(c.spatialEffect);
    effect->setMute(c.effectMuted);
    chain.setEffectUnits({effect});
    chain.setOutputFormatDescription(au::StreamDescription::float32(48000, c.outputChannels));
    chain.setOutputDeviceChannelCount(c.deviceChannels);
    chain.setSurroundMode(c.surroundMode);
    chain.setEnableOutputDeviceFormatBasedOptimization(c.optimization);
    EXPECT_EQ(chain.optmizedOutputFormatDescription().channelsPerFrame, c.expected);
}

// On a stereo device six channels drop to 2, unless surround mode is on and an unmuted 3D effect
// is there to use them; muting that effect brings the result back to 2. On a six-channel device an
// unmuted spatial effect lowers 6 to 2, and a muted one leaves 6. A format that is already stereo
// stays at 2. With the optimization off, 6 stays 6 even on a stereo device.
INSTANTIATE_TEST_SUITE_P(
    Table, OptimizedOutputFormat,
    ::testing::Values(FormatCase{"StereoDevice3DNoSurround", 6, 2, 0, true, false, false, true, 2},
                      FormatCase{"StereoDevice3DSurround", 6, 2, 1, true, false, false, true, 6},
                      FormatCase{"StereoDeviceMuted3D", 6, 2, 1, true, false, true, true, 2},
                      FormatCase{"SurroundDeviceSpatial", 6, 6, 0, false, true, false, true, 2},
                      FormatCase{"SurroundDeviceMutedSpatial", 6, 6, 0, false, true, true, true, 6},
                      FormatCase{"SurroundDeviceStereoFormat", 2, 6, 0, false, true, false, true, 2},
                      FormatCase{"Disabled", 6, 2, 0, false, false, false, false, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// A fade is decided by comparing the mute states with those of the previous connection pass. The
// passes here see no earlier states, then {false} against {false}, then {true} against {false},
// and only the last starts a fade.
TEST_F(LTDefaultAudioSystemTest, FadesStartOnlyWhenAMuteStateChangedSinceTheLastPass) {
    auto effect = TestEffect::gain(1.0f);
    ASSERT_TRUE(prepare({effect}));
    EXPECT_EQ(source->fadesStarted, 0) << "the first pass has nothing to compare with";
    EXPECT_TRUE(reload([&](auto done) { chain->reloadSystemWithCompletion(done); }));
    EXPECT_EQ(source->fadesStarted, 0) << "same states, no fade";
    effect->setMute(true);
    EXPECT_TRUE(reload([&](auto done) { chain->reloadSystemWithCompletion(done); }));
    EXPECT_EQ(source->fadesStarted, 1);
    EXPECT_EQ(output->fadesStarted, 1);
    EXPECT_EQ(chain->muteStates(), (std::vector<bool>{true}));
    // The list grows and the first effect is unmuted in the same step. Its state does differ from
    // the last pass, yet no fade starts, because lists of different length are not compared.
    chain->setEffectUnits({effect, TestEffect::gain(1.0f)});
    effect->setMute(false);
    EXPECT_TRUE(reload([&](auto done) { chain->reloadSystemWithCompletion(done); }));
    EXPECT_EQ(source->fadesStarted, 1) << "the list changed length";
}

// An effect that cannot be loaded does not fail the preparation. Its neighbours are joined
// directly, giving 0.4 * 0.5 * 0.5 = 0.1 at the device.
TEST_F(LTDefaultAudioSystemTest, AnEffectWithoutANodeIsLeftOutOfTheLine) {
    fnd::LogCapture captured;
    auto broken = std::make_shared<TestEffect>(enginetest::kMissingUnitDescription);
    ASSERT_TRUE(prepare({TestEffect::gain(0.5f), broken, TestEffect::gain(0.5f)}));
    EXPECT_FALSE(broken->hasAudioNode());
    EXPECT_TRUE(captured.contains("Orvo Error: AudioSystem: effect without node left out of the line: 1"));
    auto recording = play(40);
    EXPECT_EQ(recording->sample(40 * kCycle - 1, 0), 0.1f) << "the line runs round the broken effect";
}

// Each end is broken in turn while the other is sound. The progress flag has to be cleared on
// failure as well, since a chain that still counts as preparing refuses reloads.
TEST_F(LTDefaultAudioSystemTest, AnEndUnitWithoutANodeFailsThePreparation) {
    chain->setDestinationUnit(std::make_shared<LTDestinationUnit>(enginetest::kMissingUnitDescription));
    EXPECT_FALSE(prepare({TestEffect::gain(1.0f)}));
    EXPECT_FALSE(chain->isPreparationInProgress());

    chain->setDestinationUnit(output);
    chain->setSourceUnit(std::make_shared<LTSourceUnit>(enginetest::kMissingUnitDescription));
    EXPECT_FALSE(prepare({}));
}

// ---- Switching effects

TEST_F(LTDefaultAudioSystemTest, MutingAnEffectReloadsTheLineWithoutItAndFadesIn) {
    // Set before prepare(), which is where the tone is handed to the source.
    tone = TestTone({0.4f, -0.2f});
    auto a = named(TestEffect::gain(0.5f), log, "a");
    auto b = named(TestEffect::gain(1.0f), log, "b");
    ASSERT_TRUE(prepare({a, b}));
    auto before = play(40);
    EXPECT_EQ(before->sample(40 * kCycle - 1, 0), 0.2f);

    log->clear();
    // There is no completion to wait for; the log is read straight after the call, so the reload
    // has to run inside it.
    chain->muteEffect(a);
    std::vector<std::string> disconnects;
    std::copy_if(log->begin(), log->end(), std::back_inserter(disconnects),
                 [](const std::string& line) { return line.find("disconnect") != std::string::npos; });
    // The source is cut first, then the effects from last to first, then the destination. The
    // muted effect is disconnected as well, because it was still in the line when the switch came.
    EXPECT_EQ(disconnects, (std::vector<std::string>{"source disconnect", "b disconnect", "a disconnect",
                                                     "destination disconnect"}));
    EXPECT_EQ(countOf(log, "a connect"), 0u);
    EXPECT_EQ(countOf(log, "b connect"), 1u);
    EXPECT_EQ(source->fadesStarted, 1);
    EXPECT_EQ(output->fadesStarted, 1);
    EXPECT_TRUE(chain->audioEngine()->isRunning());

    // After the reload the output fades in from the source's dry frames to the processed ones, one step per cycle.
    auto after = play(40);
    // h is the position of the fade and gain the resulting level. Only b with gain 1 is left in
    // the line, so dry and processed sound are both 0.4 and the mix is 0.4 * gain. In cycle 0, h =
    // 0 gives 0.4 * 0.4 = 0.16; in cycle 10, h = 0.32 gives a gain of 0.5696 and about 0.228.
    float h = 0;
    for (uint32_t cycle = 0; cycle < 40; ++cycle) {
        const float gain = h < 1.0f ? h * 0.93f + (1.0f - h) * 0.4f : 1.0f;
        ASSERT_NEAR(after->sample(cycle * kCycle + 100, 0), 0.4f * gain, 1e-6) << "cycle " << cycle;
        // After 31 steps h is about 0.992 and the mix still applies; after 32 it is about 1.024,
        // so from cycle 32 the gain is exactly 1. That is the source of the 32-cycle wait in the
        // other tests.
        h = static_cast<float>(double(h) + 0.032);
    }

    chain->unmuteEffect(a);
    auto back = play(40);
    EXPECT_EQ(back->sample(40 * kCycle - 1, 0), 0.2f);
}

// Two effects change but the line is taken apart once, so the switch is not done effect by effect.
// The log is not cleared in between, hence the total of 2 after unmuting.
TEST_F(LTDefaultAudioSystemTest, MutingAllEffectsReloadsOnce) {
    auto a = named(TestEffect::gain(0.5f), log, "a");
    auto b = named(TestEffect::gain(0.5f), log, "b");
    ASSERT_TRUE(prepare({a, b}));
    log->clear();
    chain->muteAllEffects();
    EXPECT_EQ(countOf(log, "source disconnect"), 1u);
    EXPECT_EQ(countOf(log, "a connect") + countOf(log, "b connect"), 0u);
    EXPECT_TRUE(source->isMute());
    chain->unmuteAllEffects();
    EXPECT_FALSE(source->isMute());
    EXPECT_EQ(countOf(log, "source disconnect"), 2u);
}

// An always-connected effect keeps its place in the line and is switched by bypassing its unit, so
// the sound is not interrupted by a reload. The state says whether the effect is on: false
// bypasses it. The batch keys are arbitrary labels.
TEST_F(LTDefaultAudioSystemTest, ABatchWithAnAlwaysConnectedEffectSwitchesInPlace) {
    auto always = named(TestEffect::gain(0.5f), log, "always");
    always->setConnectAlways(true);
    auto plain = named(TestEffect::gain(0.5f), log, "plain");
    ASSERT_TRUE(prepare({always, plain}));
    log->clear();
    std::optional<bool> answered;
    chain->updateEffectStates({{"x", {always, false}}, {"y", {plain, true}}}, [&](bool ok) { answered = ok; });
    // An empty optional does not equal true, so this also fails if the completion has not run yet.
    EXPECT_EQ(answered, true);
    EXPECT_TRUE(log->empty()) << "no reload";
    EXPECT_TRUE(always->audioUnit()->audioUnit()->isBypassed());
    EXPECT_FALSE(plain->audioUnit()->audioUnit()->isBypassed());

    auto surround = named(TestEffect::gain(1.0f), log, "surround");
    // A 3D effect in the batch forces a reload even though an always-connected effect is in it
    // too. The answer is reset first so that the earlier true cannot pass for the new one.
    surround->setSupports3D(true);
    chain->setEffectUnits({always, plain, surround});
    answered.reset();
    chain->updateEffectStates({{"x", {always, true}}, {"z", {surround, false}}}, [&](bool ok) { answered = ok; });
    EXPECT_EQ(countOf(log, "source disconnect"), 1u) << "one reload";
    EXPECT_EQ(answered, true) << "answered once the reload is done";
    EXPECT_TRUE(surround->isMute());
}

TEST_F(LTDefaultAudioSystemTest, ABatchWithoutAlwaysConnectedEffectsIsAReload) {
    auto plain = named(TestEffect::gain(0.5f), log, "plain");
    ASSERT_TRUE(prepare({plain}));
    log->clear();
    // The test mutes the effect itself, so what is checked is that the batch reloads the line and
    // leaves the effect out.
    plain->setMute(true);
    EXPECT_TRUE(reload([&](auto done) { chain->updateEffectStates({{"p", {plain, false}}}, done); }));
    EXPECT_EQ(countOf(log, "plain connect"), 0u);
}

// The preparation has to be still under way when the calls return, which the assertion on the
// progress flag makes sure of. Both requests are answered false at once, the surround mode stays
// at 0, and the running preparation still completes with success.
TEST_F(LTDefaultAudioSystemTest, AReloadDuringAPreparationIsRefused) {
    chain->setUseAVAudioEngine(true);
    std::optional<bool> prepared;
    chain->prepareSystemWithEffects({TestEffect::gain(1.0f)}, [&](bool ok) { prepared = ok; });
    ASSERT_TRUE(chain->isPreparationInProgress());
    std::optional<bool> reloaded;
    chain->reloadSystemWithCompletion([&](bool ok) { reloaded = ok; });
    EXPECT_EQ(reloaded, false);
    std::optional<bool> surround;
    chain->updateSurroundMode(1, [&](bool ok) { surround = ok; });
    EXPECT_EQ(surround, false);
    EXPECT_EQ(chain->surroundMode(), 0u);
    ChainHarness::runUntil([&] { return prepared.has_value(); });
    EXPECT_EQ(prepared, true);
}

// A reload restores the state it found: the engine was prepared but not started, so it stays
// stopped after the pause and resume inside the reload.
TEST_F(LTDefaultAudioSystemTest, AReloadOfAStoppedChainDoesNotStartIt) {
    ASSERT_TRUE(prepare({TestEffect::gain(1.0f)}));
    EXPECT_TRUE(reload([&](auto done) { chain->reloadSystemWithCompletion(done); }));
    EXPECT_FALSE(chain->isRunning());
    EXPECT_FALSE(chain->audioEngine()->isRunning());
    EXPECT_TRUE(reload([&](auto done) { chain->reloadSystemWithoutFormatChangeWithCompletion(done); }));
}

// The second pause returns no error and writes no log line, so no unit is disconnected twice. One
// resume is then enough, however many pauses came before.
TEST_F(LTDefaultAudioSystemTest, ASecondPauseDoesNothing) {
    ASSERT_TRUE(prepare({named(TestEffect::gain(1.0f), log, "a")}));
    log->clear();
    EXPECT_EQ(chain->pauseSystem(), au::kNoErr);
    EXPECT_TRUE(chain->isPaused());
    const size_t calls = log->size();
    EXPECT_EQ(chain->pauseSystem(), au::kNoErr);
    EXPECT_EQ(log->size(), calls);
    EXPECT_EQ(chain->resumeSystem(), au::kNoErr);
    EXPECT_FALSE(chain->isPaused());
}

// The pause falls after cycle 36, inside the compared range that starts at cycle 33. Cycles 33 to
// 35 come before it and 36 to 39 after it, so the exact match shows that no source frame is lost
// or repeated and that resuming starts no new fade.
TEST_F(LTDefaultAudioSystemTest, PlaybackPauseAndResumeKeepThePosition) {
    tone = TestTone({0.4f, -0.2f}, TestTone::Shape::Sawtooth);
    ASSERT_TRUE(prepare({TestEffect::gain(1.0f)}));
    auto recording = harness.sim->startRecording(device, 40 * kCycle);
    ASSERT_EQ(chain->audioEngine()->startEngine(), au::kNoErr);
    harness.sim->runCycles(device, 36);
    EXPECT_EQ(chain->pausePlayback(), au::kNoErr);
    EXPECT_FALSE(chain->audioEngine()->isRunning());
    EXPECT_FALSE(chain->isPaused()) << "the connections stay";
    EXPECT_EQ(chain->resumePlayback(), au::kNoErr);
    EXPECT_EQ(chain->resumePlayback(), au::kNoErr) << "already running";
    harness.sim->runCycles(device, 4);
    ASSERT_EQ(recording->frames(), 40u * kCycle);
    for (size_t frame = 33 * kCycle; frame < recording->frames(); ++frame) {
        ASSERT_EQ(recording->sample(frame, 0), tone.valueAt(0, frame)) << frame;
    }
}

// A mode of 7 is stored as 1. The old engine is kept alive by the local pointer, so the new one
// cannot be given the same address and the inequality is reliable.
TEST_F(LTDefaultAudioSystemTest, ASurroundModeChangeRebuildsTheChain) {
    ASSERT_TRUE(prepare({TestEffect::gain(1.0f)}));
    auto engineBefore = chain->audioEngine();
    EXPECT_TRUE(reload([&](auto done) { chain->updateSurroundMode(7, done); }));
    EXPECT_EQ(chain->surroundMode(), 1u);
    EXPECT_NE(chain->audioEngine(), engineBefore);
    EXPECT_TRUE(chain->audioEngine()->isRunning()) << "a rebuilt chain is started";
    tone.feed(*source);
    EXPECT_TRUE(reload([&](auto done) { chain->updateSurroundMode(0, done); }));
    EXPECT_EQ(chain->surroundMode(), 0u);
}

// The format keeps its two channels, so it still counts as valid and is not replaced by the
// destination's own. The rebuild that follows the failed reload therefore meets the same format
// and fails too.
TEST_F(LTDefaultAudioSystemTest, AFailedRebuildReportsFailure) {
    fnd::LogCapture captured;
    ASSERT_TRUE(prepare({TestEffect::gain(1.0f)}));
    // A format no unit takes: the reload fails, and so does the rebuild with it.
    au::StreamDescription unusable = au::StreamDescription::float32(48000, 2);
    unusable.formatId = au::fourcc("aac ");
    chain->setInputFormatDescription(unusable);
    EXPECT_FALSE(reload([&](auto done) { chain->reloadSystemWithCompletion(done); }));
    EXPECT_TRUE(captured.contains("Orvo Error: AudioSystem: reloadSystem: "));
}

// Destroying the chain makes the steps of the unfinished rebuild stale. They must still answer the
// completion, with false, but may not bring back an engine, the progress flag or entries in the
// quality list.
TEST_F(LTDefaultAudioSystemTest, ARebuildThatFinishesAfterDestructionLeavesTheSystemAlone) {
    auto effect = TestEffect::gain(1.0f);
    ASSERT_TRUE(prepare({effect}));
    std::optional<bool> rebuilt;
    chain->updateSurroundMode(1, [&](bool success) { rebuilt = success; });
    ASSERT_FALSE(rebuilt.has_value()) << "the rebuild must still be on its way";
    chain->destroySystem();
    ChainHarness::runUntil([&] { return rebuilt.has_value(); });
    // The queue is emptied after the answer, so a late step that touched the chain would have done
    // so before the checks.
    ChainHarness::drain();
    EXPECT_EQ(rebuilt, false);
    EXPECT_FALSE(chain->audioEngine());
    EXPECT_FALSE(chain->isPreparationInProgress());
    EXPECT_TRUE(chain->qualityConsultant()->qualityUnitsList().empty());

    // It can be prepared again, and plays.
    ASSERT_TRUE(prepare({effect}));
    auto recording = play(40);
    EXPECT_EQ(recording->sample(40 * kCycle - 1, 0), 0.4f);
}

// An output whose start always fails.
class DeadOutput : public au::OutputUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeOutput, au::fourcc("dead"), au::fourcc("ortt"), 0,
                                                           0};
    DeadOutput() : au::OutputUnit(kDescription, 1, 1) {}
    // Everything else comes from the ordinary output unit, so the chain loads, connects and
    // prepares normally and the failure shows up at engine start.
    au::OSStatus start() override { return au::kErrFailedInitialization; }
};

// The preparation succeeds because it does not start the engine. The surround change then rebuilds
// and tries to start it; each failed try logs one line, and counting those lines gives the number
// of attempts, 3.
TEST_F(LTDefaultAudioSystemTest, EngineStartsAfterARebuildAreTriedABoundedNumberOfTimes) {
    static const au::Component* dead =
        au::Component::registerClass(DeadOutput::kDescription, "Dead Output", 1,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<DeadOutput>();
                                     });
    ASSERT_TRUE(dead);
    fnd::LogCapture captured;
    chain->setDestinationUnit(std::make_shared<LTDestinationUnit>(DeadOutput::kDescription));
    ASSERT_TRUE(prepare({}));
    EXPECT_FALSE(reload([&](auto done) { chain->updateSurroundMode(1, done); }));
    size_t attempts = 0;
    for (const auto& entry : captured.entries()) {
        attempts += entry.message.find("Playthrough Error startEngine: ") != std::string::npos;
    }
    EXPECT_EQ(attempts, size_t(LTDefaultAudioSystem::kMaxEngineStartAttempts));
    EXPECT_TRUE(captured.contains("Orvo Error: AudioSystem: engine did not start after rebuild"));
}

// The chain still holds 48000 Hz stereo when the reload begins. The output is pointed at the new
// device first, because that is where the reload takes the new format from.
TEST_F(LTDefaultAudioSystemTest, ANewOutputDeviceBringsItsFormat) {
    ASSERT_TRUE(prepare({TestEffect::gain(1.0f)}));
    const auto surround = harness.addDevice(6, 44100);
    output->setOutputDeviceId(surround);
    output->configureInputChannelLayout(
        std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2, 3, 4, 5, 6})));
    chain->setOutputDeviceChannelCount(6);
    EXPECT_TRUE(reload([&](auto done) { chain->reloadSystemWithNewOutputDevice(done); }));
    EXPECT_EQ(chain->inputFormatDescription().channelsPerFrame, 6u);
    EXPECT_EQ(chain->inputFormatDescription().sampleRate, 44100);
    EXPECT_EQ(output->outputDeviceChannelCount(), 6u);
}

// ---- Settings and tear-down

TEST_F(LTDefaultAudioSystemTest, SettingsReachTheUnits) {
    auto effect = TestEffect::gain(1.0f);
    ASSERT_TRUE(prepare({effect}));
    chain->setSoftRendering(true);
    EXPECT_TRUE(effect->softRendering());
    chain->setEnableDynamicGainHandling(false);
    EXPECT_FALSE(source->enableDynamicGainReduction());
    chain->setTestConfifForEffects(fnd::Value{{"identify_source", true}});
    EXPECT_TRUE(effect->testConfigInfo()["identify_source"].boolValue());
    // Source modes are not all passed through: 2 comes back as 2, while 4 is reported as 0.
    EXPECT_EQ(chain->audioContentSourceType(), 0u);
    source->setAudioSourceMode(2);
    EXPECT_EQ(chain->audioContentSourceType(), 2u);
    source->setAudioSourceMode(4);
    EXPECT_EQ(chain->audioContentSourceType(), 0u);
    EXPECT_TRUE(chain->canAvoidEngineRestartOnReload());
    // With this flag set the chain can no longer do without an engine restart on reload, and the
    // second query is the plain opposite of the first.
    chain->setIsAppleUnitStateChanged(true);
    EXPECT_TRUE(chain->requiresOptmizationForMutedFXConnectionState());
}

// The engine has been started by play(), so the tear-down is checked on a running chain. The
// effects are dropped from the list but both end units are kept, which is why a new preparation
// needs nothing more than a list of effects.
TEST_F(LTDefaultAudioSystemTest, DestroyTearsDownInReverseOrder) {
    auto a = named(TestEffect::gain(1.0f), log, "a");
    auto b = named(TestEffect::gain(1.0f), log, "b");
    ASSERT_TRUE(prepare({a, b}));
    play(2);
    log->clear();
    chain->destroySystem();
    std::vector<std::string> unloads;
    for (const auto& line : *log) {
        if (line.find("unload") != std::string::npos) {
            unloads.push_back(line);
        }
    }
    EXPECT_EQ(unloads, (std::vector<std::string>{"destination unload", "b unload", "a unload", "source unload"}));
    EXPECT_FALSE(chain->audioEngine());
    EXPECT_TRUE(chain->effectUnits().empty());
    EXPECT_EQ(chain->sourceUnit(), source);
    EXPECT_EQ(chain->destinationUnit(), output);
    EXPECT_TRUE(chain->qualityConsultant()->qualityUnitsList().empty());

    // It can be prepared again.
    ASSERT_TRUE(prepare({a}));
    auto recording = play(40);
    EXPECT_EQ(recording->sample(40 * kCycle - 1, 0), 0.4f);
}

} // namespace
