// The panel's changes heard: the real system-wide player on simulated devices plays a tone the test feeds into the
// virtual device, and what the built-in output plays is measured before and after a change made the way the panel
// makes it (its view models, its pop-over, the actions its tiles and switches run).

#include "app/controls/OVOrvoGradientSlider.h"
#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVPreampGainVM.h"
#include "app/effectsui/OVPreAmpPopOverVC.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/HeadlessWindowServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using directortest::HeardSound;
using directortest::RigSetting;
using directortest::SoundRig;

constexpr double kRate = SoundRig::kSampleRate;
// Long enough for a change to pass the chain's ramps and an effect's own start before anything is measured.
constexpr double kSettle = 1.0;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// Whether the rig can play the effects as the program does: the units and tables of the bundle built beside the
// test program. Empty when it can.
std::string whyNoBuiltBundle() {
    const auto root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    for (const auto& part : {root / "share/orvo3d/Generated/Pitch.plist", root / "lib/orvo3d/GainLift.so"}) {
        if (!std::filesystem::exists(part)) {
            return "the program's bundle is not built beside the tests: " + part.string() + " is missing";
        }
    }
    return {};
}

#define ORVO_REQUIRE_BUILT_BUNDLE()                                                                                    \
    if (const std::string why = whyNoBuiltBundle(); !why.empty()) {                                                    \
        FAIL() << why;                                                                                                 \
    }

TEST(EffectsHeard, PitchTwoStepsUpMovesA440HzToneTo4939HzAndBackDown) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    SoundRig rig({{oveffects::kPitchIdentifier, true}}, hal::Signal::sine(440, 0.25f), hal::Signal::sine(440, 0.25f));
    ASSERT_TRUE(rig.waitUntilPlaying());
    OVEffectsVM model;
    const int64_t pitch = model.pitchEffectIndex();
    ASSERT_GE(pitch, 0);

    // The tone as played first, so that a measure that always says 493.9 cannot pass.
    const struct {
        float steps;
        double heard;
    } cases[] = {{0, 440.0}, {2, 493.88}, {0, 440.0}};
    for (const auto& step : cases) {
        model.setEffectValue(pitch, step.steps);
        rig.play(kSettle);
        const HeardSound heard = rig.record(1.0);
        EXPECT_NEAR(heard.peakFrequency(0, 300, 700, kRate), step.heard, 0.5) << step.steps << " steps";
        EXPECT_GT(heard.level(0), 0.02) << step.steps << " steps: the tone is heard";
    }
}

// Loud and quiet bursts of a tone, a quarter second each: the loud blocks over the quiet ones, from the upper and
// lower quartiles of the 10 ms blocks' levels (the few blocks at a change fall between).
double loudOverQuiet(const HeardSound& heard) {
    std::vector<double> levels = heard.blockLevels(0, 480);
    std::sort(levels.begin(), levels.end());
    return levels[levels.size() * 3 / 4] / std::max(levels[levels.size() / 4], 1e-9);
}

hal::Signal loudAndQuietBursts() {
    std::vector<float> samples(size_t(kRate / 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double amplitude = i < samples.size() / 2 ? 0.9 : 0.03;
        samples[i] = float(amplitude * std::sin(2 * M_PI * 1000 * double(i) / kRate));
    }
    return hal::Signal::samples(std::move(samples), true);
}

TEST(EffectsHeard, NightModeNarrowsTheLoudOverQuietRatio) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    // Night Mode off at its full intensity, as the user left its knob.
    SoundRig rig({{oveffects::kDrcIdentifier, false, fnd::Value{{"0", 1.0}}}}, loudAndQuietBursts(),
                 loudAndQuietBursts());
    ASSERT_TRUE(rig.waitUntilPlaying());
    rig.play(kSettle);
    const double off = loudOverQuiet(rig.record(2.0));
    // 0.9 over 0.03 as fed.
    EXPECT_NEAR(decibels(off), decibels(30), 0.5);

    // What the tile's click runs.
    OVEffectsStateAction(true, std::string(oveffects::kDrcIdentifier)).execute();
    rig.play(kSettle);
    const HeardSound heard = rig.record(2.0);
    const double on = loudOverQuiet(heard);
    EXPECT_LT(decibels(on), decibels(off) - 1.0) << "off " << decibels(off) << " dB, on " << decibels(on) << " dB";
    EXPECT_GT(heard.level(0), 0.02) << "the bursts are still heard";
}

TEST(EffectsHeard, TheThreeDSwitchPutsALeftOnlyToneIntoTheRightChannel) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    SoundRig rig({}, hal::Signal::sine(1000, 0.25f), hal::Signal());
    ASSERT_TRUE(rig.waitUntilPlaying());
    rig.play(kSettle);
    const HeardSound off = rig.record(1.0);
    ASSERT_GT(off.level(0), 0.02);
    EXPECT_LT(off.level(1), off.level(0) * 1e-3) << "without 3D the right channel stays silent";

    // What the 3D switch runs while spatial surround is off.
    OVEffectsStateAction(true, std::string(oveffects::kSurroundSoundIdentifier)).execute();
    rig.play(kSettle);
    const HeardSound on = rig.record(1.0);
    EXPECT_GT(on.level(0), 0.005) << "the tone is still heard on the left";
    EXPECT_GT(on.level(1), on.level(0) * 0.1) << "left " << on.level(0) << ", right " << on.level(1);
}

// The pop-over as the title bar opens it, on a headless window server.
class EffectsHeardPopOver : public testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        OVPreAmpPopOverVC::registerClass();
    }
    void TearDown() override {
        ui::ClassRegistry::registerClass(OVPreAmpPopOverVC::kNibName, nullptr);
        ui::Application::setShared(nullptr);
        app_.reset();
    }

    std::shared_ptr<ui::Application> app_;
};

TEST_F(EffectsHeardPopOver, FromZeroToMinusTenDecibelsScalesTheOutputByThePreampFactor) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    SoundRig rig({}, hal::Signal::sine(1000, 0.25f), hal::Signal::sine(1000, 0.25f));
    ASSERT_TRUE(rig.waitUntilPlaying());
    auto popOver = std::make_shared<OVPreAmpPopOverVC>(OVPreAmpPopOverVC::kNibName,
                                                       std::make_shared<OVPreampGainVM>(OVEffectsPanelsServices{}));
    popOver->loadViewIfNeeded();
    ASSERT_TRUE(popOver->preAmpSlider);
    ASSERT_EQ(popOver->preAmpSlider->doubleValue(), 0);
    rig.play(kSettle);
    const HeardSound zero = rig.record(1.0);
    EXPECT_NEAR(zero.level(0), 0.25 * oveffects::preampGainPart(0), 0.001);

    // The slider's left end.
    popOver->preAmpSlider->setDoubleValue(-10);
    popOver->preAmpSlider->sendAction();
    rig.play(kSettle);
    const HeardSound lowered = rig.record(1.0);
    const double expected = decibels(oveffects::preampGainPart(-10) / oveffects::preampGainPart(0));
    for (int channel : {0, 1}) {
        EXPECT_NEAR(decibels(lowered.level(channel) / zero.level(channel)), expected, 0.1) << "channel " << channel;
    }
}

} // namespace
