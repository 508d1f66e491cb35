// The column's boost slider heard: the real system-wide player on simulated devices plays a tone the test feeds into
// the virtual device, and the built-in output's level is measured before and after the slider moves the way a drag
// moves it.

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/volumepanel/OVVolumeBoostViewController.h"
#include "app/volumepanel/OVVolumePanelServices.h"

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using directortest::HeardSound;
using directortest::RigSetting;
using directortest::SoundRig;

// Long enough for a change to pass the chain's ramps before anything is measured.
constexpr double kSettle = 1.0;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

std::string whyNoBuiltBundle() {
    const auto root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    for (const auto& part : {root / "share/orvo3d/Generated/Pitch.plist", root / "lib/orvo3d/GainLift.so"}) {
        if (!std::filesystem::exists(part)) {
            return "the program's bundle is not built beside the tests: " + part.string() + " is missing";
        }
    }
    return {};
}

// The booster on at level 1 (no boost) and without the controlled boost, for every kind of output.
RigSetting boosterAtOne() {
    const fnd::Value level{{"0", 1.0}, {"2", 0}};
    fnd::Value values = level;
    for (const char* output : {"bluetoothSpeaker", "externalSpeaker", "headphone", "internalSpeaker", "usbSpeaker"}) {
        values.set(output, level);
    }
    return {oveffects::kGainLiftIdentifier, true, values};
}

TEST(VolumeColumnHeard, TheBoostSliderFromOneToItsMaximumRaisesTheOutputByTheBoostersGain) {
    if (const std::string why = whyNoBuiltBundle(); !why.empty()) {
        FAIL() << why;
    }
    SoundRig rig({boosterAtOne()}, hal::Signal::sine(1000, 0.1f), hal::Signal::sine(1000, 0.1f));
    auto app = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
    ui::Application::setShared(app);
    ASSERT_TRUE(rig.waitUntilPlaying());

    auto column = std::make_shared<OVVolumeBoostViewController>();
    column->loadViewIfNeeded();
    const double maximum = column->volumeBoostVM()->maximumVolumeLevel();
    ASSERT_GT(maximum, 1.0) << "the booster offers no boost on this device";
    EXPECT_EQ(column->volumeBoostPercentage->stringValue(), "0%");

    rig.play(kSettle);
    const double before = rig.record(1.0).level(0);
    ASSERT_GT(before, 0.02) << "the tone is not heard";

    // A drag to the right end: the inner slider's value, then its action through the wrapper.
    const auto& slider = column->volumeGradientSlider->slider();
    slider->setDoubleValue(maximum);
    column->volumeGradientSlider->appKitSliderChanged(slider.get());
    EXPECT_EQ(column->volumeBoostPercentage->stringValue(), "100%");

    rig.play(kSettle);
    const HeardSound after = rig.record(1.0);
    EXPECT_NEAR(decibels(after.level(0) / before), decibels(maximum), 0.5)
        << "before " << before << ", after " << after.level(0) << ", maximum " << maximum;

    column.reset();
    ui::Application::setShared(nullptr);
}

} // namespace
