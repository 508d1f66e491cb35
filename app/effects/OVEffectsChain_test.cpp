// The effect models over their engine effects in a chain playing on a simulated device: what the actions change is
// heard.

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVVolumeChangeAction.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVEQPresetType.h"
#include "app/presets/OVPresetStore.h"
#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/TestSourceUnit.h"
#include "engine/effects/OrvoAudioPlugIns.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using enginetest::ChainHarness;

// Shared by the device, both chain formats and the sine, so the tone keeps its intended pitch.
constexpr double kSampleRate = 48000;

// A sine on every channel of the source's input.
struct SineFeed {
    double frequency;
    // Frames rendered so far; it carries the phase from one callback to the next, without which
    // each buffer would restart the sine and add clicks.
    uint64_t frame = 0;

    // The callback receives a bare pointer to this object, so the object has to be alive whenever
    // the source renders.
    void feed(const OrvoEffect& source) {
        source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                          au::RenderCallback{&SineFeed::render, this});
    }
    // real-time
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<SineFeed*>(refCon);
        // For 1000 Hz this is 2π / 48 per frame, one period every 48 frames.
        const double step = 2 * M_PI * self->frequency / kSampleRate;
        for (uint32_t c = 0; c < data->count(); ++c) {
            float* out = data->floats(c);
            for (uint32_t i = 0; i < frames; ++i) {
                // A peak of 0.05 leaves room for the boosts: a 9 dB lift brings it to about 0.14,
                // well below full scale.
                out[i] = 0.05f * static_cast<float>(std::sin(step * static_cast<double>(self->frame + i)));
            }
        }
        // Advanced once per callback, after the channel loop, so that all channels get the same
        // samples.
        self->frame += frames;
        return au::kNoErr;
    }
};

class OVEffectsChainTest : public testing::Test {
protected:
    // Before any temporary home moves the main bundle away from the build tree's plug-ins.
    static void SetUpTestSuite() { ASSERT_EQ(OrvoAudioPlugIns::registerBuiltInUnits(), au::kNoErr); }
    void SetUp() override {
        dsp::registerProcessingUnits();
        // Only band "17" is raised, by 9 dB; the 1 kHz test tone is expected to rise by about that
        // much.
        home.presets().installPreset(
            fnd::Value{{"PresetIdentifier", "mid"},
                       {"PresetName", "Mid"},
                       {"PresetVersion", "1"},
                       {"PresetGainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"17", 9.0}}}}}},
            OVEQPresetType::factory);
        OrvoEffectslist& list = home.audioSystem().activeList();
        device = harness.addDevice(2, kSampleRate);
        source = std::make_shared<enginetest::TestSourceUnit>();
        output = OrvoChainEndUnits::defaultSystemUnit();
        output->setOutputDeviceId(device);
        output->setEnable5_1OutptudevicePlayback(false);
        output->configureInputChannelLayout(
            std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2})));
        // The effects are not given here; they join when the harness prepares the chain, with the
        // equalizer ahead of the gain lift.
        chain = LTDefaultAudioSystem::initWithSourceUnit(source, output);
        chain->setEnableOutputDeviceFormatBasedOptimization(false);
        chain->setOutputDeviceChannelCount(2);
        chain->setInputFormatDescription(au::StreamDescription::float32(kSampleRate, 2));
        chain->setOutputFormatDescription(au::StreamDescription::float32(kSampleRate, 2));
        ASSERT_EQ(harness.prepare(*chain, {list.equalizerEffect()->effect(), list.gainLift()->effect()}), true);
        // Brings the stored settings into the two engine effects now that they are part of a
        // prepared chain, so the first measurement starts from the profile's values.
        list.equalizerEffect()->reloadSettings();
        list.gainLift()->reloadSettings();
    }
    void TearDown() override {
        // The chain is still null if SetUp stopped before building it. Destroying the system here
        // happens while the harness and its device still exist.
        if (chain) {
            chain->destroySystem();
        }
    }

    // The level (dB) of a steady 1 kHz sine at the device over the last half of 80 cycles of 512 frames.
    double playedLevelDb() {
        // A new sine replaces the previous callback before any cycle runs.
        SineFeed sine{1000};
        sine.feed(*source);
        auto recording = harness.sim->startRecording(device, 80 * 512);
        // The engine is started by the first measurement and keeps running for later ones, so
        // these hear changes made to a playing chain.
        if (!chain->audioEngine()->isRunning() && chain->audioEngine()->startEngine() != au::kNoErr) {
            // Failure is reported as a level: two failed measurements differ by 0 dB, which misses
            // the expected differences.
            return -999;
        }
        harness.sim->runCycles(device, 80);
        const std::vector<float> left = recording->channel(0);
        harness.sim->stopRecording(device);
        // Of 80 × 512 = 40960 frames the first half is left out, which gives start-up and
        // parameter changes time to settle.
        return dsp::test::toDb(dsp::test::rms(left, left.size() / 2, left.size()));
    }

    effectstest::ActionsTestHome home;
    ChainHarness harness;
    hal::ObjectID device = 0;
    std::shared_ptr<enginetest::TestSourceUnit> source;
    std::shared_ptr<LTOutputUnit> output;
    std::shared_ptr<LTDefaultAudioSystem> chain;
};

TEST_F(OVEffectsChainTest, PresetsBoostAndOutputChangesAreHeard) {
    OVGainLift& booster = *home.audioSystem().activeList().gainLift();
    // The external speaker keeps a boost of its own.
    booster.effectSetting()->setSettingValueForDeviceProfile(fnd::Value(1.0), "0", "externalSpeaker");
    // The levels are compared only with one another, so this baseline replaces any absolute
    // expectation.
    const double flat = playedLevelDb();

    // The action is given just the preset and reaches the equalizer without the test handing it
    // over.
    OVEQPresetChangeAction(home.presets().presetWithIdentifier("mid")).execute();
    const double lifted = playedLevelDb();
    EXPECT_NEAR(lifted - flat, 9.0, 1.5);

    OVVolumeChangeAction(3.0f).execute();
    // Checks the parameter first, so a failure here can be told apart from one in the audible
    // result.
    EXPECT_FLOAT_EQ(booster.effect()->valueForParameterId(OVGainLift::kBoostParameter), 3.0f);
    const double boosted = playedLevelDb();
    EXPECT_GT(boosted - lifted, 3.0);

    // Nothing sets the boost directly here; the output change alone loads the 1.0 stored for the
    // external speaker, and the level falls by more than 3 dB.
    OVOrvoDeviceProfile::sharedDeviceProfile().updateDeviceProfile(DeviceProfile::externalSpeaker);
    EXPECT_FLOAT_EQ(booster.effect()->valueForParameterId(OVGainLift::kBoostParameter), 1.0f);
    EXPECT_LT(playedLevelDb() - boosted, -3.0);
}

} // namespace
