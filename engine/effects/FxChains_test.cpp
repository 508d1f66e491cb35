// The effects built of several units, in playing chains on simulated stereo and 5.1 devices. Night mode and
// spatial: the user value moves every unit parameter between the table's ends, stereo plays through the one unit,
// and 5.1 keeps each channel in its place with centre and low frequency untouched. Ambience adds the difference
// signal at the strength the user's value gives.

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/RealTimeProbe.h"
#include "engine/chain/testsupport/TestSourceUnit.h"
#include "engine/effects/OrvoAmbience.h"
#include "engine/effects/OrvoAppleUnit.h"
#include "engine/effects/OrvoAudioPlugIns.h"
#include "engine/effects/OrvoDRCEffect.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoPitchEffect.h"
#include "engine/effects/OrvoReverbEffect.h"
#include "engine/effects/OrvoSpatialEffect.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using enginetest::ChainHarness;
using enginetest::TestTone;

// Has to equal the device's cycle length: recordings are sized by it and frame positions computed
// from it.
constexpr uint32_t kCycle = 512;
// The source cross-fades from its dry frames over its first cycles; after these the chain's output stands alone.
constexpr uint32_t kSettledCycles = 33;

// L R, 5.1 (L R C LFE Ls Rs) or 7.1 (5.1 and the side pair).
std::vector<uint32_t> labelsFor(uint32_t channels) {
    // Any count other than 2 and 6 gets the eight labels, so callers should pass only 2, 6 or 8.
    if (channels == 2) {
        return {1, 2};
    }
    return channels == 6 ? std::vector<uint32_t>{1, 2, 3, 4, 5, 6} : std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 55, 56};
}

// One effect in a chain on a device of 2 or 6 channels (L R, or L R C LFE Ls Rs), fed a tone of its own per channel.
class FxChain {
public:
    FxChain(uint32_t channels, std::shared_ptr<OrvoEffect> fx, std::vector<float> levels,
            TestTone::Shape shape = TestTone::Shape::Sawtooth, bool engineObject = false)
        : FxChain(channels, LTDefaultAudioSystem::Effects{fx}, std::move(levels), shape, engineObject) {}
    // The list must not be empty, since its first entry becomes `effect`. The one-effect
    // constructor above delegates here, so the setup exists once.
    FxChain(uint32_t channels, const LTDefaultAudioSystem::Effects& effects, std::vector<float> levels,
            TestTone::Shape shape = TestTone::Shape::Sawtooth, bool engineObject = false)
        : effect(effects.front()), tone(std::move(levels), shape) {
        dsp::registerProcessingUnits();
        OrvoAudioPlugIns::registerBuiltInUnits();
        device = harness.addDevice(channels, 48000);
        auto layout = std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(labelsFor(channels)));
        output->setOutputDeviceId(device);
        output->setEnable5_1OutptudevicePlayback(channels > 2);
        output->configureInputChannelLayout(layout);
        // Each effect learns the layout before prepare() loads it; usesNetwork() and
        // usesSidePair() then differ between stereo, 5.1 and 7.1 rigs.
        for (const auto& fx : effects) {
            fx->configureInputChannelLayout(layout);
        }
        chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
        chain->setUseAVAudioEngine(engineObject);
        chain->setEnableOutputDeviceFormatBasedOptimization(false);
        chain->setOutputDeviceChannelCount(static_cast<int32_t>(channels));
        chain->setInputFormatDescription(au::StreamDescription::float32(48000, channels));
        chain->setOutputFormatDescription(au::StreamDescription::float32(48000, channels));
        prepared = harness.prepare(*chain, effects);
        // Fed last, because the source's unit has to exist before it can take an input.
        tone.feed(*source);
    }
    ~FxChain() { chain->destroySystem(); }

    // May be called repeatedly: the engine is started only once and later calls continue where the
    // last one stopped. Recording begins before the start, so in a rig's first play() frame n of
    // the recording is frame n of the tone. Tests that compare with valueAt() depend on that and
    // play only once. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::shared_ptr<const hal::Recording> play(uint32_t cycles) {
        auto recording = harness.sim->startRecording(device, size_t(cycles) * kCycle);
        if (!chain->audioEngine()->isRunning()) {
            EXPECT_EQ(chain->audioEngine()->startEngine(), au::kNoErr);
        }
        EXPECT_TRUE(harness.sim->runCycles(device, cycles));
        return recording;
    }

    ChainHarness harness;
    hal::ObjectID device = 0;
    std::shared_ptr<OrvoEffect> effect;
    std::shared_ptr<enginetest::TestSourceUnit> source = std::make_shared<enginetest::TestSourceUnit>();
    std::shared_ptr<LTOutputUnit> output = OrvoChainEndUnits::defaultSystemUnit();
    std::shared_ptr<LTDefaultAudioSystem> chain;
    // Declared after the source and chain and so destroyed before them; the destructor's
    // destroySystem() has by then ended the rendering that reads it.
    TestTone tone;
    std::optional<bool> prepared;
};

float parameterOf(const std::shared_ptr<LTAudioEngineNode>& node, au::ParameterId id) {
    // A failed read is reported by the EXPECT and also returns a value unlikely to match any
    // expected one.
    float value = -999;
    EXPECT_EQ(node->audioUnit()->getParameter(id, au::kScopeGlobal, 0, &value), au::kNoErr);
    return value;
}

// The units that carry the sound for a layout.
std::vector<std::shared_ptr<LTAudioEngineNode>> playingUnits(const OrvoPairNetworkEffect& effect, uint32_t channels) {
    // In stereo that is the single unit; otherwise it is the front and rear processors. A
    // side-pair processor is not included, so a 7.1 caller would leave it unchecked.
    if (channels == 2) {
        return {effect.audioUnit()};
    }
    return {effect.processor(OrvoPairNetworkEffect::kFront), effect.processor(OrvoPairNetworkEffect::kRear)};
}

template <typename Effect> void expectValuesBetweenTheEnds(uint32_t channels) {
    auto effect = std::make_shared<Effect>();
    FxChain rig(channels, effect, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f});
    ASSERT_EQ(rig.prepared, true);
    // The value loop runs over the table's size, so an empty or cut-off table would pass without
    // checking anything.
    ASSERT_GE(effect->minimumValues().size(), 7u);
    ASSERT_EQ(effect->minimumValues().size(), effect->maximumValues().size());
    for (float value : {0.0f, 0.5f, 1.0f}) {
        effect->setValueForParameter(value, 0);
        // A new value is only scheduled by the setter and reaches the units while a cycle renders,
        // so one cycle must run before they are read.
        rig.play(1);
        for (const auto& node : playingUnits(*effect, channels)) {
            for (uint32_t i = 0; i < effect->minimumValues().size(); ++i) {
                const float lo = effect->minimumValues()[i];
                const float hi = effect->maximumValues()[i];
                // Linear between the ends: for a row from -40 to -20, the value 0.5 must give -40
                // + 0.5 * 20 = -30.
                EXPECT_FLOAT_EQ(parameterOf(node, i), lo + value * (hi - lo))
                    << channels << " channels, value " << value << ", parameter " << i;
            }
        }
    }
    // Other parameters schedule nothing.
    const float before = parameterOf(playingUnits(*effect, channels)[0], 0);
    effect->setValueForParameter(0.0f, 1);
    rig.play(1);
    EXPECT_EQ(parameterOf(playingUnits(*effect, channels)[0], 0), before);
}

TEST(NightMode, SetsTheTablesMinimumMidpointAndMaximumInStereoAnd51) {
    expectValuesBetweenTheEnds<OrvoDRCEffect>(2);
    expectValuesBetweenTheEnds<OrvoDRCEffect>(6);
}

TEST(Spatial, SetsTheTablesMinimumMidpointAndMaximumInStereoAnd51) {
    expectValuesBetweenTheEnds<OrvoSpatialEffect>(2);
    expectValuesBetweenTheEnds<OrvoSpatialEffect>(6);
}

TEST(PairNetworks, AStereoChainPlaysThroughTheOneUnitAlthoughTheNetworkIsLoaded) {
    // Both pointers are converted to the base type by hand, as a braced list in a range-for needs
    // elements of one type.
    for (std::shared_ptr<OrvoPairNetworkEffect> effect :
         {std::shared_ptr<OrvoPairNetworkEffect>(std::make_shared<OrvoDRCEffect>()),
          std::shared_ptr<OrvoPairNetworkEffect>(std::make_shared<OrvoSpatialEffect>())}) {
        FxChain rig(2, effect, {0.3f, -0.2f});
        ASSERT_EQ(rig.prepared, true);
        // The effect's input and output are both the single unit, although the mixer and the front
        // processor exist as well.
        EXPECT_FALSE(effect->usesNetwork());
        EXPECT_EQ(effect->getInputAudioUnit(), effect->audioUnit());
        EXPECT_EQ(effect->getOutputAudioUnit(), effect->audioUnit());
        EXPECT_TRUE(effect->finalMixer()) << effect->unitType();
        EXPECT_TRUE(effect->processor(OrvoPairNetworkEffect::kFront)) << effect->unitType();
    }
}

TEST(NightMode, In51CentreAndLowFrequencyPassBitForBitWhileTheOthersAreCompressedInPlace) {
    auto effect = std::make_shared<OrvoDRCEffect>();
    const std::vector<float> levels{0.6f, -0.5f, 0.4f, 0.3f, -0.45f, 0.55f};
    FxChain rig(6, effect, levels);
    ASSERT_EQ(rig.prepared, true);
    EXPECT_TRUE(effect->usesNetwork());
    // With the network in use the signal leaves through the mixer that joins the channels again,
    // no longer through the single unit.
    EXPECT_EQ(effect->getOutputAudioUnit(), effect->finalMixer());
    effect->setValueForParameter(1.0f, 0);
    const uint32_t cycles = kSettledCycles + 20;
    auto recording = rig.play(cycles);
    ASSERT_EQ(recording->frames(), size_t(cycles) * kCycle);
    // Starts at frame 33 * 512 = 16896, past the source's cross-fade, and covers 10240 frames. The
    // comparison is exact, so even a gain of 1 with rounding, or a delay of one frame, would fail.
    // ASSERT stops at the first mismatch instead of reporting thousands.
    for (size_t frame = kSettledCycles * kCycle; frame < recording->frames(); ++frame) {
        ASSERT_EQ(recording->sample(frame, 2), rig.tone.valueAt(2, frame)) << frame;
        ASSERT_EQ(recording->sample(frame, 3), rig.tone.valueAt(3, frame)) << frame;
    }
    // Each compressed channel keeps its own signal (its sign), only smaller at its loudest.
    const size_t last = recording->frames() - 1;
    // The front pair is 0 and 1, the rear pair 4 and 5; centre 2 and low frequency 3 were checked
    // above.
    for (uint32_t channel : {0u, 1u, 4u, 5u}) {
        double peakIn = 0;
        double peakOut = 0;
        size_t agreeing = 0;
        size_t counted = 0;
        // Only about the last four cycles are compared, when the compressors have had the most
        // time to settle.
        for (size_t frame = last - 4 * kCycle; frame <= last; ++frame) {
            const float in = rig.tone.valueAt(channel, frame);
            const float out = recording->sample(frame, channel);
            peakIn = std::max(peakIn, double(std::fabs(in)));
            peakOut = std::max(peakOut, double(std::fabs(out)));
            // Samples near a zero crossing are left out, because their sign can flip on a tiny
            // deviation that says nothing about channels being swapped.
            if (std::fabs(in) > 0.05f) {
                ++counted;
                agreeing += (in > 0) == (out > 0);
            }
        }
        EXPECT_EQ(agreeing, counted) << "channel " << channel;
        // A silent channel would satisfy the upper limit below, so a minimum peak is required as
        // well.
        EXPECT_GT(peakOut, 0.02) << "channel " << channel;
        // -3 dB is a factor of about 0.708, so a channel that peaks at 0.6 must come out below
        // about 0.425.
        EXPECT_LT(20 * std::log10(peakOut / peakIn), -3.0) << "channel " << channel;
    }
}

TEST(Spatial, In51And71EveryPairStaysInItsPlaceAndCentreAndLowFrequencyStayDry) {
    // One channel sounds at a time: its reverb may spread it within its pair, never into another pair.
    const struct {
        // The number of channels in the layout, then the index of the one channel that sounds
        // besides the centre. The rows cover the front pair, the rear pair and, in 7.1, the side
        // pair.
        uint32_t channels;
        uint32_t sounding;
    } table[] = {{6, 0}, {6, 5}, {8, 1}, {8, 6}};
    for (const auto& row : table) {
        // Channel indices of the front and rear pairs; 7.1 adds 6 and 7.
        std::vector<std::vector<uint32_t>> pairs{{0, 1}, {4, 5}};
        if (row.channels == 8) {
            pairs.push_back({6, 7});
        }
        std::vector<float> levels(row.channels, 0.0f);
        levels[row.sounding] = 0.5f;
        // The centre sounds in every row, so the checks also show that it does not reach the
        // pairs.
        levels[2] = 0.3f;
        auto effect = std::make_shared<OrvoSpatialEffect>();
        FxChain rig(row.channels, effect, levels);
        ASSERT_EQ(rig.prepared, true);
        EXPECT_EQ(effect->usesSidePair(), row.channels == 8);
        effect->setValueForParameter(1.0f, 0);
        const uint32_t cycles = kSettledCycles + 20;
        auto recording = rig.play(cycles);
        for (size_t frame = kSettledCycles * kCycle; frame < recording->frames(); ++frame) {
            ASSERT_EQ(recording->sample(frame, 2), rig.tone.valueAt(2, frame)) << frame;
            // The low-frequency channel is fed silence, so any sample other than 0 has leaked in
            // from another channel.
            ASSERT_EQ(recording->sample(frame, 3), 0.0f) << frame;
        }
        for (const auto& pair : pairs) {
            const bool own = pair[0] == row.sounding || pair[1] == row.sounding;
            // The sum of squares over both channels, computed in double so that even a very small
            // sample cannot vanish when squared.
            double energy = 0;
            for (uint32_t channel : pair) {
                for (size_t frame = kSettledCycles * kCycle; frame < recording->frames(); ++frame) {
                    energy += double(recording->sample(frame, channel)) * recording->sample(frame, channel);
                }
            }
            if (own) {
                // The sum runs over 2 * 10240 = 20480 samples, so 1.0 corresponds to an rms of
                // only about 0.007; this merely rules out silence.
                EXPECT_GT(energy, 1.0) << row.channels << " channels, channel " << row.sounding;
            } else {
                // Exactly 0 is possible only if each sample is 0, so the reverb may not put the
                // faintest tail into another pair.
                EXPECT_EQ(energy, 0.0) << row.channels << " channels, " << row.sounding << " leaked into " << pair[0];
            }
        }
    }
}

TEST(NightMode, In71TheSidePairPassesUntouchedAndMutingBypassesTheNetwork) {
    auto effect = std::make_shared<OrvoDRCEffect>();
    // Every channel has a level of its own, so a side channel swapped with another would not match
    // its tone.
    FxChain rig(8, effect, {0.6f, -0.5f, 0.4f, 0.3f, -0.45f, 0.55f, 0.35f, -0.3f});
    ASSERT_EQ(rig.prepared, true);
    EXPECT_FALSE(effect->usesSidePair()) << "night mode has no side-pair processor";
    EXPECT_FALSE(effect->processor(OrvoPairNetworkEffect::kSide));
    effect->setValueForParameter(1.0f, 0);
    auto recording = rig.play(kSettledCycles + 4);
    for (size_t frame = kSettledCycles * kCycle; frame < recording->frames(); ++frame) {
        // Centre, low frequency and the side pair; with no side processor, channels 6 and 7 must
        // pass as exactly as the centre does.
        for (uint32_t channel : {2u, 3u, 6u, 7u}) {
            ASSERT_EQ(recording->sample(frame, channel), rig.tone.valueAt(channel, frame)) << channel << " " << frame;
        }
    }
    effect->setMute(true);
    // Muting takes two steps here: setMute() sets the state and applyMuteState() brings it to the
    // units before they are read. Front, rear and mixer must all be bypassed, as one left active
    // would go on changing the sound.
    effect->applyMuteState();
    for (const auto& node : {effect->processor(OrvoPairNetworkEffect::kFront),
                             effect->processor(OrvoPairNetworkEffect::kRear), effect->finalMixer()}) {
        EXPECT_TRUE(node->audioUnit()->isBypassed());
    }
}

// ---- Ambience

TEST(Ambience, AddsTheDifferenceAtPointThreeForValueZeroAndOnePointTwoForValueThree) {
    // Levels well under the compressors' thresholds, so both branches pass them and only the difference differs.
    const struct {
        float value;
        // The strength at which the difference is added for that user value. With inputs 0.05 and
        // -0.05 the difference is 0.1, so the left channel ends at 0.05 + 0.3 * 0.1 = 0.08 for
        // value 0 and at 0.05 + 1.2 * 0.1 = 0.17 for value 3.
        float k;
    } table[] = {{0.0f, 0.3f}, {3.0f, 1.2f}};
    for (const auto& row : table) {
        auto effect = std::make_shared<OrvoAmbience>();
        // A constant input lets the last sample alone show the settled result, without measuring a
        // waveform.
        FxChain rig(2, effect, {0.05f, -0.05f}, TestTone::Shape::Constant);
        ASSERT_EQ(rig.prepared, true);
        ASSERT_TRUE(effect->polarityFliperUnit()) << "the phase inverter is registered from lib/orvo3d/";
        effect->setValueForParameter(row.value, 0);
        auto recording = rig.play(kSettledCycles + 30);
        const size_t last = recording->frames() - 1;
        // Left: the direct 0.05 plus k (0.05 - -0.05).
        EXPECT_NEAR(recording->sample(last, 0), 0.05f + row.k * 0.1f, 0.002f) << row.value;
        // The right channel sees the difference with the opposite sign, so its result mirrors the
        // left one.
        EXPECT_NEAR(recording->sample(last, 1), -(0.05f + row.k * 0.1f), 0.002f) << row.value;
    }
    // What both channels share has no difference: it passes once.
    auto effect = std::make_shared<OrvoAmbience>();
    FxChain rig(2, effect, {0.05f, 0.05f}, TestTone::Shape::Constant);
    ASSERT_EQ(rig.prepared, true);
    // The larger of the two strengths tested above: 1.2 times a difference of 0 still adds
    // nothing, so the output stays at 0.05.
    effect->setValueForParameter(3.0f, 0);
    auto recording = rig.play(kSettledCycles + 30);
    EXPECT_NEAR(recording->sample(recording->frames() - 1, 0), 0.05f, 0.001f);
}

TEST(Ambience, TellsThePhaseInverterItsPairsThreeEventsInStereoFiveIn51) {
    for (uint32_t channels : {2u, 6u}) {
        auto effect = std::make_shared<OrvoAmbience>();
        FxChain rig(channels, effect, std::vector<float>(channels, 0.1f));
        ASSERT_EQ(rig.prepared, true);
        const auto events = effect->polarityFlipEvents();
        ASSERT_EQ(events.size(), channels == 2 ? 3u : 5u);
        // The first value is 0 in stereo and 1 in 5.1; the channel indices of the pairs follow, 0
        // and 1 in stereo, then also 4 and 5 in 5.1.
        const std::vector<float> expected =
            channels == 2 ? std::vector<float>{0, 0, 1} : std::vector<float>{1, 0, 1, 4, 5};
        // The events take effect during rendering, so the unit is read only after a cycle.
        rig.play(1);
        for (size_t i = 0; i < events.size(); ++i) {
            // The events use the ids from 1 upwards, because parameter 0 carries the amount, which
            // is checked further down.
            EXPECT_EQ(events[i].parameter, i + 1);
            EXPECT_EQ(events[i].value, expected[i]);
            EXPECT_EQ(parameterOf(effect->polarityFliperUnit(), au::ParameterId(i + 1)), expected[i]) << channels;
        }
        // Each change of the value sends both presets and the amount.
        effect->setValueForParameter(2.0f, 0);
        rig.play(1);
        // The amount arrives as the user's value itself, not as the strength derived from it.
        EXPECT_EQ(parameterOf(effect->polarityFliperUnit(), 0), 2.0f);
        const fnd::Value& second = effect->presetValues()["MultiBand2"];
        // Checked before the loop indexes the preset; each position in it is also the id of the
        // parameter it sets.
        ASSERT_EQ(second.size(), 19u);
        for (au::ParameterId i = 0; i < 19; ++i) {
            EXPECT_FLOAT_EQ(parameterOf(effect->rightMultibandUnit(), i), float(second[size_t(i)].doubleValue())) << i;
        }
    }
}

// ---- The platform-unit wrapper and all of them together

TEST(AppleUnitInAChain, LoadsOnBothEnginesAndPlaysOnTheGraph) {
    auto effect = std::make_shared<OrvoAppleUnit>("Delay");
    FxChain rig(2, effect, {0.3f, -0.2f}, TestTone::Shape::Constant);
    ASSERT_EQ(rig.prepared, true);
    ASSERT_TRUE(effect->hasAudioNode());
    ASSERT_NE(effect->getAVAudioUnit(), nullptr);
    EXPECT_EQ(effect->getAVAudioUnit(), effect->audioUnit()->audioUnit()) << "the node owns the unit made alone";
    effect->setValueForParameter(-5.0f, 0);
    auto recording = rig.play(kSettledCycles + 4);
    // A wide tolerance: the left channel only has to come out between 0.1 and 0.5, so this shows
    // that sound passes, not what the effect makes of it.
    EXPECT_NEAR(recording->sample(recording->frames() - 1, 0), 0.3f, 0.2f);

    // The engine object's load completes too (its engine then refuses unit-level connections, which the chain
    // reports), instead of leaving the chain waiting.
    auto other = std::make_shared<OrvoAppleUnit>("Delay");
    FxChain engineObject(2, other, {0.3f, -0.2f}, TestTone::Shape::Constant, true);
    // Asks only whether an outcome arrived; false counts as well, since this engine may report a
    // failure.
    EXPECT_TRUE(engineObject.prepared.has_value());
    EXPECT_TRUE(other->audioUnit());
}

// Every effect of this family in one 5.1 chain, rendered from its end: a cycle of 512 frames, then cycles of 4096,
// allocate, lock and release nothing, and the output stays finite.
TEST(FxInAChain, RenderWithoutAllocatingOrLockingWhenACycleGrowsTo4096Frames) {
    const LTDefaultAudioSystem::Effects effects = {
        std::make_shared<OrvoDRCEffect>(),  std::make_shared<OrvoSpatialEffect>(), std::make_shared<OrvoAmbience>(),
        std::make_shared<OrvoGainLift>(),   std::make_shared<OrvoPitchEffect>(),   std::make_shared<OrvoReverbEffect>(),
        std::make_shared<OrvoAppleUnit>("")};
    // The list is passed whole, so the effects run in series in this order, and the last one is
    // the end that is rendered below.
    FxChain rig(6, effects, {0.2f, -0.2f, 0.1f, 0.1f, 0.15f, -0.15f});
    ASSERT_EQ(rig.prepared, true);
    for (const auto& effect : effects) {
        ASSERT_TRUE(effect->hasAudioNode()) << effect->unitType();
        effect->setValueForParameter(1.0f, 0);
    }
    // Four ordinary cycles let the values just set reach the units, so that this work is done
    // before anything is counted.
    rig.play(4);
    // Rendering the last effect's output unit directly pulls the whole chain and lets the test
    // choose the frame count, which the device otherwise fixes at 512.
    au::AudioUnit* end = effects.back()->getOutputAudioUnit()->audioUnit();
    // Sized once for the largest request, so the output buffers need not grow between renders.
    au::BufferListStorage storage(end->streamFormat(au::kScopeOutput, 0), 4096);
    // Far beyond the 2048 frames already played, so that no render repeats a time the units have
    // seen.
    double sampleTime = 1e6;
    // The second size is the jump to eight times the first; the third repeats it to show that the
    // larger size also runs steadily.
    for (uint32_t frames : {512u, 4096u, 4096u}) {
        au::BufferList& list = storage.prepare(frames);
        uint32_t flags = 0;
        const au::TimeStamp time = au::TimeStamp::withSampleTime(sampleTime);
        // prepare() has already run, and the window closes before the first assertion, so neither
        // the buffer setup nor a failure message is counted as render work.
        enginetest::RealTimeProbe::reset();
        enginetest::RealTimeProbe::begin();
        const au::OSStatus status = end->render(&flags, &time, 0, frames, &list);
        enginetest::RealTimeProbe::end();
        // Moves on by the frames just rendered, so the next request follows without a gap even
        // though the sizes differ.
        sampleTime += frames;
        ASSERT_EQ(status, au::kNoErr) << frames;
        EXPECT_EQ(enginetest::RealTimeProbe::allocations(), 0u) << frames;
        EXPECT_EQ(enginetest::RealTimeProbe::locks(), 0u) << frames;
        EXPECT_EQ(enginetest::RealTimeProbe::releases(), 0u) << frames;
        for (uint32_t c = 0; c < list.count(); ++c) {
            for (uint32_t i = 0; i < frames; ++i) {
                ASSERT_TRUE(std::isfinite(list.floats(c)[i])) << c << " " << i;
            }
        }
    }
}

} // namespace
