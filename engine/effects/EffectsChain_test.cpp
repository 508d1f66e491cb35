// The effects in playing chains on a simulated device: each loads, connects, renders and unloads at 44.1 and
// 48 kHz without allocating or locking in render code; the equalizers sound as set; the tone controls survive a
// chain reload; and every effect's unit comes back to finite output right after a non-finite block.

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/RealTimeProbe.h"
#include "engine/chain/testsupport/TestSourceUnit.h"
#include "engine/effects/BandAdjustmentFilter.h"
#include "engine/effects/LTCustomEqualizerUnit.h"
#include "engine/effects/OVCustomEQUnit.h"
#include "engine/effects/OrvoBassBoostEffect.h"
#include "engine/effects/OrvoClarityEffect.h"
#include "engine/effects/OrvoEqualizerEffect.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoLimiterEffect.h"
#include "engine/effects/OrvoTranscendModeEffect.h"
#include "engine/effects/testsupport/EffectRig.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using enginetest::ChainHarness;
using enginetest::RealTimeProbe;

// A sine on every channel of the source's input.
struct SineFeed {
    double frequency;
    double sampleRate;
    float amplitude = 0.2f;
    // The running frame number keeps the phase continuous from one callback to the next; starting
    // again at 0 in each cycle would put a click at every block edge.
    uint64_t frame = 0;

    // The callback keeps a bare pointer to this object, so the feed must stay alive and in place
    // while the source can still render, or be replaced by another feed before the next cycle. The
    // source must already have its unit, so this runs after the chain is prepared.
    void feed(const OrvoEffect& source) {
        source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                          au::RenderCallback{&SineFeed::render, this});
    }
    // real-time
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<SineFeed*>(refCon);
        // The phase advance per frame in radians: 1000 Hz at 48000 gives 2π / 48, so one period
        // takes 48 frames.
        const double step = 2 * M_PI * self->frequency / self->sampleRate;
        for (uint32_t c = 0; c < data->count(); ++c) {
            float* out = data->floats(c);
            for (uint32_t i = 0; i < frames; ++i) {
                // The phase comes from the absolute frame number in double precision instead of a
                // running sum, so rounding does not build up and all channels carry the same
                // samples.
                out[i] = self->amplitude * static_cast<float>(std::sin(step * static_cast<double>(self->frame + i)));
            }
        }
        // Advanced once, after the channel loop; inside it, the second channel would start a block
        // later than the first.
        self->frame += frames;
        return au::kNoErr;
    }
};

// A stereo chain on a stereo simulated device with the given effects.
class EffectsChain {
public:
    // The order matters: the units are registered and both ends of the chain get their device,
    // layout and formats before prepare() loads the effects. A constructor cannot use ASSERT, so
    // the outcome is kept in `prepared` for each test to check first.
    EffectsChain(double sampleRate, const LTDefaultAudioSystem::Effects& effects) : sampleRate_(sampleRate) {
        dsp::registerProcessingUnits();
        device = harness.addDevice(2, sampleRate);
        source = std::make_shared<enginetest::TestSourceUnit>();
        output = OrvoChainEndUnits::defaultSystemUnit();
        output->setOutputDeviceId(device);
        output->setEnable5_1OutptudevicePlayback(false);
        output->configureInputChannelLayout(
            std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2})));
        chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
        chain->setEnableOutputDeviceFormatBasedOptimization(false);
        chain->setOutputDeviceChannelCount(2);
        chain->setInputFormatDescription(au::StreamDescription::float32(sampleRate, 2));
        chain->setOutputFormatDescription(au::StreamDescription::float32(sampleRate, 2));
        prepared = harness.prepare(*chain, effects);
    }
    // Tears the chain down while all members are still alive. A test that has already called
    // destroySystem() itself makes this the second call, which therefore has to be harmless.
    ~EffectsChain() { chain->destroySystem(); }

    // The level (dB) of a steady sine at the device, measured over the last half of `cycles` cycles of 512.
    double playedLevelDb(double frequency, int cycles = 80) {
        // The default 80 cycles give 40960 frames, of which the last 20480 are measured, so
        // start-up and parameter changes have time to settle. A sine of amplitude 0.2 that passes
        // unchanged has an rms of 0.2 / √2 = 0.141, about -17 dB. Tests compare two such levels,
        // so whatever gain the rest of the chain adds cancels out.
        SineFeed sine{frequency, sampleRate_};
        sine.feed(*source);
        auto recording = harness.sim->startRecording(device, static_cast<size_t>(cycles) * 512);
        // A second call on the same rig gets here with the engine already started, and that too
        // must return kNoErr. The -999 lies far from a real level, so one failed start stands out
        // in a comparison.
        if (chain->audioEngine()->startEngine() != au::kNoErr) {
            return -999;
        }
        harness.sim->runCycles(device, cycles);
        const std::vector<float> left = recording->channel(0);
        harness.sim->stopRecording(device);
        return dsp::test::toDb(dsp::test::rms(left, left.size() / 2, left.size()));
    }

    // Declared first and so destroyed last: the simulated device outlives the source, the output
    // and the chain that use it.
    ChainHarness harness;
    hal::ObjectID device = 0;
    std::shared_ptr<enginetest::TestSourceUnit> source;
    std::shared_ptr<LTOutputUnit> output;
    std::shared_ptr<LTDefaultAudioSystem> chain;
    // Empty when no outcome was delivered, false when loading failed; comparing with true rejects
    // both.
    std::optional<bool> prepared;

private:
    double sampleRate_;
};

LTDefaultAudioSystem::Effects allEffects() {
    // The test below addresses the first five by index (graphic equalizer 0, clarity 1, tone
    // controls 2, transcend 3, bass boost 4), so a new effect belongs at the end. Each call makes
    // new objects, so the runs at the two rates share no effect state.
    return {std::make_shared<OrvoGraphicEQEffect>(),  std::make_shared<OrvoClarityEffect>(),
            std::make_shared<BandAdjustmentFilter>(), std::make_shared<OrvoTranscendModeEffect>(),
            std::make_shared<OrvoBassBoostEffect>(),  std::make_shared<OrvoLimiterEffect>(),
            std::make_shared<OrvoEqualizerEffect>(),  std::make_shared<LTCustomEqualizerUnit>()};
}

class EffectsInAChain : public testing::TestWithParam<double> {};

TEST_P(EffectsInAChain, LoadConnectRenderAndUnloadWithoutAllocatingOrLocking) {
    const LTDefaultAudioSystem::Effects effects = allEffects();
    EffectsChain rig(GetParam(), effects);
    ASSERT_EQ(rig.prepared, true);
    for (const auto& effect : effects) {
        EXPECT_TRUE(effect->hasAudioNode()) << effect->unitType();
        EXPECT_TRUE(effect->hasActiveConnection()) << effect->unitType();
    }
    // Settings away from the defaults, made before the counters are reset, so whatever these calls
    // allocate is not charged to rendering.
    effects[0]->setCustomValue(std::any(fnd::Value{{"10", 3.0}}), 0);
    effects[1]->setValueForParameter(0.7f, 0);
    effects[2]->setValueForParameter(1, BandAdjustmentFilter::kBassSwitch);
    effects[2]->setValueForParameter(3, BandAdjustmentFilter::kBassValue);
    effects[3]->setValueForParameter(1, 0);
    effects[4]->setValueForParameter(2, 0);

    SineFeed sine{440, GetParam()};
    sine.feed(*rig.source);
    au::AudioUnit* end = rig.output->audioUnit()->audioUnit();
    // The probe is attached to the unit at the end of the chain, which pulls everything before it,
    // so one window covers the render of all effects.
    ASSERT_EQ(end->addRenderNotify(&RealTimeProbe::renderWindow, nullptr), au::kNoErr);
    // Room for 120 cycles, while 20 + 80 = 100 are run, so the recording does not fill up before
    // the loop ends.
    auto recording = rig.harness.sim->startRecording(rig.device, 120 * 512);
    ASSERT_EQ(rig.chain->audioEngine()->startEngine(), au::kNoErr);
    rig.harness.sim->runCycles(rig.device, 20);
    // The first 20 cycles may still do one-time work; the reset drops their counts and leaves
    // exactly the 80 cycles of the loop to be judged.
    RealTimeProbe::reset();
    for (int i = 0; i < 80; ++i) {
        // Parameter changes and a running ramp while the chain plays.
        if (i == 10) {
            effects[0]->rampPresetChanges({{10, 6.0f}});
        }
        // Runs from 0.5 to 0.509 and falls back at every tenth cycle, so the unit gets a different
        // value before each render.
        effects[1]->setValueForParameter(0.5f + 0.001f * float(i % 10), 0);
        rig.harness.sim->runCycles(rig.device, 1);
        // Called between cycles, outside the render window, so its own allocations and locks do
        // not count. It runs at 0, 10, up to 70; the call at 10 comes right after the first cycle
        // of the ramp.
        if (i % 10 == 0) {
            effects[0]->serviceRenderResults();
        }
    }
    end->removeRenderNotify(&RealTimeProbe::renderWindow, nullptr);
    // One window per cycle. Without this check, a probe that was never called would also report
    // zero allocations and locks.
    EXPECT_EQ(RealTimeProbe::windows(), 80u);
    EXPECT_EQ(RealTimeProbe::allocations(), 0u);
    EXPECT_EQ(RealTimeProbe::locks(), 0u);
    const std::vector<float> left = recording->channel(0);
    ASSERT_GT(left.size(), 20000u);
    EXPECT_TRUE(dsp::test::allFinite(left));
    // The lower bound rules out silence, which would pass the finite check; the peak is taken over
    // the whole recording, so a burst in the first cycles counts as well.
    EXPECT_GT(dsp::test::rms(left, left.size() / 2, left.size()), 0.01);
    EXPECT_LT(dsp::test::peakAbs(left), 1.0);

    // Done by hand, ahead of the destructor, so the effects can be checked afterwards; the local
    // list keeps them alive through the teardown.
    rig.chain->destroySystem();
    for (const auto& effect : effects) {
        EXPECT_FALSE(effect->isInGraph()) << effect->unitType();
    }
}

// The rate is cast to int because test names may hold only letters, digits and underscores, and a
// double would print with a decimal point.
INSTANTIATE_TEST_SUITE_P(Rates, EffectsInAChain, testing::Values(44100.0, 48000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST(EffectsChainSound, TwelveDecibelsOnABandLiftItsCentre) {
    auto equalizer = std::make_shared<OrvoGraphicEQEffect>();
    EffectsChain rig(48000, {equalizer});
    ASSERT_EQ(rig.prepared, true);
    // The flat level is measured on the same chain first, so only the band's own gain is left in
    // the difference.
    const double flat = rig.playedLevelDb(1000);
    // 12 dB is a factor of about 4: the sine of 0.2 rises to about 0.8 and still stays below full
    // scale.
    equalizer->setCustomValue(std::any(fnd::Value{{"17", 12.0}}), 0);
    const double lifted = rig.playedLevelDb(1000);
    EXPECT_NEAR(lifted - flat, 12.0, 1.5);
}

TEST(EffectsChainSound, AReloadKeepsTheUsersToneControls) {
    auto tone = std::make_shared<BandAdjustmentFilter>();
    EffectsChain rig(48000, {tone});
    ASSERT_EQ(rig.prepared, true);
    tone->setValueForParameter(1, BandAdjustmentFilter::kTrebleSwitch);
    tone->setValueForParameter(6, BandAdjustmentFilter::kTrebleValue);
    const double before = rig.playedLevelDb(12000);
    // Written by the completion, which may come after the reload call returns, so it must outlive
    // the wait below. Still empty after the wait means that the completion never came, and the
    // assertion fails on that as on false.
    std::optional<bool> reloaded;
    rig.chain->reloadSystemWithCompletion([&](bool ok) { reloaded = ok; });
    ChainHarness::runUntil([&] { return reloaded.has_value(); });
    ASSERT_EQ(reloaded, true);
    float gain = 0;
    // The unit is fetched anew through the effect, because a pointer taken before the reload may
    // no longer be the unit in use. The offset 2 selects the third band, whose gain must be the
    // table's maximum for a treble value of 6.
    ASSERT_EQ(
        tone->audioUnit()->audioUnit()->getParameter(dsp::NBandEQUnit::kParamGain + 2, au::kScopeGlobal, 0, &gain),
        au::kNoErr);
    EXPECT_FLOAT_EQ(gain, tone->maximumValues()["8"].doubleValue());
    EXPECT_NEAR(rig.playedLevelDb(12000), before, 0.5);
}

TEST(EffectsChainSound, ThePresetEqualizerPlaysTheSecondPresetUnlessTold) {
    auto equalizer = std::make_shared<OrvoEqualizerEffect>(kUnitTypeGraphicEQ);
    // The test reads presets 1, 2 and 3 by index, so fewer than four must stop it here.
    ASSERT_GE(equalizer->presets().size(), 4u);
    EXPECT_EQ(equalizer->midFrequency().size(), 16u);
    EffectsChain rig(48000, {equalizer});
    ASSERT_EQ(rig.prepared, true);
    // Compares pointers: the active filter has to be the very object in the list, not one with
    // equal gains.
    ASSERT_EQ(equalizer->activeFilter(), equalizer->presets()[1]);
    EXPECT_EQ(equalizer->indexOfPresetWithName(equalizer->presets()[2]->presetName()), 2);
    EXPECT_EQ(equalizer->indexOfPresetWithName("No such preset"), OrvoEqualizerEffect::kNotFound);
    au::AudioUnit* unit = equalizer->audioUnit()->audioUnit();
    // Starts from -1, so a failed read cannot pass for the 0 that the muted checks expect.
    auto parameter = [&](au::ParameterId id) {
        float value = -1;
        unit->getParameter(id, au::kScopeGlobal, 0, &value);
        return value;
    };
    // The unit receives the preset's gain times this factor, so a stored gain of 3 arrives as 3 *
    // globalGain.
    const float globalGain = rig.chain->qualityConsultant()->equalizerGlobalGain();
    for (uint32_t i = 0; i < 16; ++i) {
        const double gain = equalizer->presets()[1]->gainList()[std::to_string(i)].doubleValue();
        // Gain, frequency and bandwidth each use sixteen consecutive parameter ids, the base plus
        // the band number.
        EXPECT_FLOAT_EQ(parameter(dsp::NBandEQUnit::kParamGain + i), static_cast<float>(gain) * globalGain) << i;
        EXPECT_FLOAT_EQ(parameter(dsp::NBandEQUnit::kParamFrequency + i), equalizer->midFrequency()[i]) << i;
        EXPECT_FLOAT_EQ(parameter(dsp::NBandEQUnit::kParamBandwidth + i), OrvoEqualizerEffect::bandwidthForBand(i));
    }
    // A short preset drives only its own bands; muting zeroes the gains and keeps the bands.
    auto shortPreset = std::make_shared<OrvoEqualizerPreset>();
    shortPreset->setGainList(fnd::Value{{"0", 3.0}, {"1", -3.0}});
    // A marker written past the effect into band 5, which the short preset does not name. It must
    // survive setActiveFilter(); a 0 there would mean that missing bands are reset.
    unit->setParameter(dsp::NBandEQUnit::kParamGain + 5, au::kScopeGlobal, 0, 7.0f);
    equalizer->setActiveFilter(shortPreset);
    EXPECT_FLOAT_EQ(parameter(dsp::NBandEQUnit::kParamGain + 0), 3.0f * globalGain);
    EXPECT_FLOAT_EQ(parameter(dsp::NBandEQUnit::kParamGain + 5), 7.0f);
    // Muted before the preset is applied, so this covers a preset change while muted. All sixteen
    // gains must be 0, the marker in band 5 included, while the bypass flags stay 0 and the
    // frequencies are still written.
    equalizer->setMute(true);
    equalizer->setActiveFilter(equalizer->presets()[3]);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(parameter(dsp::NBandEQUnit::kParamGain + i), 0.0f) << i;
        EXPECT_EQ(parameter(dsp::NBandEQUnit::kParamBypassBand + i), 0.0f) << i;
        EXPECT_FLOAT_EQ(parameter(dsp::NBandEQUnit::kParamFrequency + i), equalizer->midFrequency()[i]) << i;
    }
}

TEST(EffectsChainSound, TheCustomUnitIsFoundOnceRendersFlatAndReportsItsParameters) {
    // Created before the first unit, so that it also catches lines logged during construction and
    // loading.
    fnd::LogCapture log;
    auto first = std::make_shared<LTCustomEqualizerUnit>();
    // A second instance shows that constructing another one does not register the component again:
    // the count below stays 1.
    auto second = std::make_shared<LTCustomEqualizerUnit>();
    const au::ComponentDescription description = LTAudioComponentDescription::getCustomEqualizerDescription();
    EXPECT_EQ(au::Component::count(description), 1u);
    const au::Component* component = au::Component::findNext(nullptr, description);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->name(), OVCustomEQUnit::kRegistrationName);
    EXPECT_EQ(component->version(), 1u);

    EffectsChain rig(48000, {first});
    ASSERT_EQ(rig.prepared, true);
    // The 0 differs from the expected 16, so a failed read fails the test too.
    float bands = 0;
    first->audioUnit()->audioUnit()->getParameter(OVCustomEQUnit::kParamBandCount, au::kScopeGlobal, 0, &bands);
    EXPECT_EQ(bands, 16.0f);
    EXPECT_TRUE(log.contains("parameterId int (unsigned int)177621"));
    EXPECT_TRUE(log.contains("parameterId 5030"));
    // Presets do not reach it: it plays flat.
    EXPECT_NEAR(rig.playedLevelDb(100), rig.playedLevelDb(5000), 0.2);
}

// Each effect's unit, fed a block with NaN and infinity, renders finite samples from the next block on.
template <typename Effect> void expectRecoveryFromNonFiniteInput(const char* name) {
    effectstest::EffectRig<Effect> rig;
    rig.load();
    rig.effect->setValueForParameter(1.0f, 0);
    std::vector<float> input = dsp::test::sine(440, 48000, 4096, 0.3);
    // Both bad samples lie within the first 512 frames, so one block takes them all.
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[200] = std::numeric_limits<float>::infinity();
    // The output of this block is ignored, as it may itself be non-finite.
    rig.harness.run(std::vector<float>(input.begin(), input.begin() + 512), 512);
    // The other 3584 frames make seven blocks of plain sine, so a non-finite sample here can only
    // come from state the unit kept from the bad block.
    const auto after = rig.harness.run(std::vector<float>(input.begin() + 512, input.end()), 512);
    EXPECT_TRUE(dsp::test::allFinite(after[0])) << name;
    EXPECT_TRUE(dsp::test::allFinite(after[1])) << name;
}

// All effects share the same assertion lines, so the name passed along tells which one failed.
TEST(EffectsUnits, ReturnToFiniteOutputAfterANonFiniteBlock) {
    expectRecoveryFromNonFiniteInput<OrvoGraphicEQEffect>("graphic equalizer");
    expectRecoveryFromNonFiniteInput<OrvoClarityEffect>("clarity");
    expectRecoveryFromNonFiniteInput<BandAdjustmentFilter>("band adjustment");
    expectRecoveryFromNonFiniteInput<OrvoTranscendModeEffect>("transcend");
    expectRecoveryFromNonFiniteInput<OrvoBassBoostEffect>("bass boost");
    expectRecoveryFromNonFiniteInput<OrvoLimiterEffect>("limiter");
    expectRecoveryFromNonFiniteInput<OrvoEqualizerEffect>("preset equalizer");
    expectRecoveryFromNonFiniteInput<LTCustomEqualizerUnit>("custom equalizer");
}

} // namespace
