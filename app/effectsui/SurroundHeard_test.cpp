// The 3D surround panel's changes heard: the real system-wide player on simulated devices plays what the test feeds
// into the virtual device, and what the built-in output plays is measured before and after a change made the way
// the panel makes it (the surround effect's speaker switch, the 3D view model's full bass), and after the browser
// extension's link has reached the running program.

#include "app/core/LTInterAppNotificationService.h"
#include "app/core/OVDataStore.h"
#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/effectsui/OVWebExtensionAdonService.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
// The speaker switch the left-front button turns.
constexpr uint32_t kLeftFront = 0;
// The full-bass slider's two ends.
constexpr float kFullBassMinimum = -0.32f;
constexpr float kFullBassMaximum = 1.18f;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// The amplitude of a sine of both channels' power together: a speaker switched off may move sound from one side to
// the other, and what the listener loses is what leaves both.
double bothChannels(const HeardSound& heard) {
    return std::hypot(heard.level(0), heard.level(1));
}

// The power of the channel's spectrum from 1 Hz up to `below`, one-hertz bins of a one-second stretch: what a
// woofer adds shows here, whatever else the effect does higher up.
double energyBelow(const HeardSound& heard, int channel, double below) {
    const std::vector<float>& all = heard.channel(channel);
    const size_t count = std::min(all.size(), size_t(kRate));
    double energy = 0;
    for (int frequency = 1; frequency < below; ++frequency) {
        const double w = 2 * M_PI * frequency / kRate;
        double re = 0;
        double im = 0;
        for (size_t i = 0; i < count; ++i) {
            re += all[i] * std::cos(w * double(i));
            im -= all[i] * std::sin(w * double(i));
        }
        energy += re * re + im * im;
    }
    return energy;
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

OVSurroundEffect* surroundEffect(SoundRig& rig) {
    return dynamic_cast<OVSurroundEffect*>(
        rig.audioSystem().activeList().effectForIdentifier(oveffects::kSurroundSoundIdentifier));
}

TEST(SurroundHeard, TheLeftFrontSpeakerOffLowersALeftOnlyToneAndOnRestoresIt) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    SoundRig rig({{oveffects::kSurroundSoundIdentifier, true}}, hal::Signal::sine(1000, 0.25f), hal::Signal());
    ASSERT_TRUE(rig.waitUntilPlaying());
    OVSurroundEffect* effect = surroundEffect(rig);
    ASSERT_TRUE(effect);
    ASSERT_EQ(effect->valueForParameter(kLeftFront), 1.0f) << "the profile starts with every speaker on";
    rig.play(kSettle);
    const double on = bothChannels(rig.record(1.0));
    ASSERT_GT(on, 0.005) << "the tone is heard with every speaker on";

    // What a click on the left-front button does, then a second click.
    effect->setParameterState(false, kLeftFront);
    rig.play(kSettle);
    const double off = bothChannels(rig.record(1.0));
    EXPECT_LE(decibels(off / on), -2.0) << "on " << on << ", off " << off;

    effect->setParameterState(true, kLeftFront);
    rig.play(kSettle);
    const double back = bothChannels(rig.record(1.0));
    EXPECT_NEAR(decibels(back / on), 0.0, 0.5) << "on " << on << ", back " << back;
}

TEST(SurroundHeard, FullBassFromItsMinimumToItsMaximumRaisesTheEnergyBelow82Hz) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    // A low tone for the woofer under a 1 kHz one, on both sides as music has it.
    const auto mix = [] {
        std::vector<float> samples(static_cast<size_t>(kRate));
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = double(i) / kRate;
            samples[i] = float(0.2 * std::sin(2 * M_PI * 50 * t) + 0.1 * std::sin(2 * M_PI * 1000 * t));
        }
        return hal::Signal::samples(std::move(samples), true);
    };
    SoundRig rig({{oveffects::kSurroundSoundIdentifier, true}}, mix(), mix());
    ASSERT_TRUE(rig.waitUntilPlaying());
    OV3DModel model(std::string(oveffects::kSurroundSoundIdentifier));

    // The slider's left end, then its right end, as the woofer's slider sets them.
    model.setFullBassValue(kFullBassMinimum);
    rig.play(kSettle);
    const HeardSound minimum = rig.record(1.0);
    ASSERT_NEAR(surroundEffect(rig)->fullBassValue(), kFullBassMinimum, 1e-6);
    model.setFullBassValue(kFullBassMaximum);
    rig.play(kSettle);
    const HeardSound maximum = rig.record(1.0);
    EXPECT_NEAR(surroundEffect(rig)->fullBassValue(), kFullBassMaximum, 1e-6);
    for (int channel : {0, 1}) {
        const double low = energyBelow(minimum, channel, 82);
        const double high = energyBelow(maximum, channel, 82);
        EXPECT_GT(10 * std::log10(high / std::max(low, 1e-12)), 3.0)
            << "channel " << channel << ": below 82 Hz " << low << " at the minimum, " << high << " at the maximum";
    }
    EXPECT_GT(minimum.level(0), 0.005) << "the sound is heard at the minimum too";
}

// The amplitude of the channel's sine at `frequency`, over whole periods of it.
double amplitudeAt(const HeardSound& heard, int channel, double frequency) {
    const std::vector<float>& samples = heard.channel(channel);
    const size_t periods = size_t(double(samples.size()) * frequency / kRate);
    const size_t count = size_t(double(periods) * kRate / frequency);
    double re = 0;
    double im = 0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 2 * M_PI * frequency * double(i) / kRate;
        re += samples[i] * std::cos(w);
        im -= samples[i] * std::sin(w);
    }
    return count == 0 ? 0.0 : 2 * std::hypot(re, im) / double(count);
}

// The program on the rig as far as a link reaches it: an application object for the service to find its delegate
// on, the director's own answer whether system-wide playback may run, and the movie preset of the bundle built
// beside the tests in the rig's preset store (the rig's own store starts without presets).
class SurroundHeardLink : public testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
    }
    void TearDown() override {
        OVEffectsUIServices::setShared({});
        ui::Application::setShared(nullptr);
        app_.reset();
    }

    void prepare(SoundRig& rig) {
        OVEffectsUIServices services;
        services.shouldEnableSystemwidePlayback = [&rig] { return rig.director().shouldEnableSystemwidePlayback(); };
        OVEffectsUIServices::setShared(services);
        const auto built = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share/orvo3d";
        const fnd::Value presets = OVDataStore(fnd::Bundle::withPath(built.string())).defaultPresets();
        if (const fnd::Array* list = presets.asArray()) {
            for (const fnd::Value& preset : *list) {
                if (preset["PresetIdentifier"].stringValue() == OVWebExtensionAdonService::kEqID) {
                    rig.store().presetStore()->installPreset(preset, OVEQPresetType::factory);
                }
            }
        }
    }

    std::shared_ptr<ui::Application> app_;
};

// What came out of the built-in output while only the devices ran: nothing queued on the main thread got its turn.
HeardSound recordWithoutMainTurns(SoundRig& rig, double seconds) {
    const size_t frames = size_t(seconds * kRate);
    auto recording = rig.devices().sim->startRecording(rig.speakers(), frames + 4 * SoundRig::kCycleFrames);
    for (double at = 0; at < seconds; at += SoundRig::kCycleFrames / kRate) {
        rig.devices().sim->advance(SoundRig::kCycleFrames / kRate);
    }
    rig.devices().sim->stopRecording(rig.speakers());
    HeardSound heard;
    for (size_t i = 0; i < std::min(frames, recording->frames()); ++i) {
        heard.left.push_back(recording->sample(i, 0));
        heard.right.push_back(recording->sample(i, 1));
    }
    return heard;
}

TEST_F(SurroundHeardLink, TheExtensionsLinkSwitchesTheProductTheEqualizerTheMoviePresetThenThreeDOn) {
    ORVO_REQUIRE_BUILT_BUNDLE();
    // Two tones on the left only: the movie curve lifts 2 kHz over 500 Hz, and 3D surround brings sound to the right.
    const auto tones = [] {
        std::vector<float> samples(static_cast<size_t>(kRate));
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = double(i) / kRate;
            samples[i] = float(0.1 * std::sin(2 * M_PI * 500 * t) + 0.1 * std::sin(2 * M_PI * 2000 * t));
        }
        return hal::Signal::samples(std::move(samples), true);
    };
    SoundRig rig({}, tones(), hal::Signal());
    ASSERT_TRUE(rig.waitUntilPlaying());
    prepare(rig);
    ASSERT_TRUE(OVOrvoStateChangeAction(false).executeAction());
    rig.play(kSettle);
    const HeardSound off = rig.record(1.0);
    const double offTilt = decibels(amplitudeAt(off, 0, 2000) / amplitudeAt(off, 0, 500));
    ASSERT_GT(amplitudeAt(off, 0, 500), 0.02) << "the tones are heard with the product off";
    ASSERT_LT(off.level(1), off.level(0) * 1e-3) << "without 3D the right channel stays silent";

    OVWebExtensionAdonService service;
    bool chainWentOn = false;
    service.applicationDidFinishLaunching({}, [&] { chainWentOn = true; });
    ASSERT_TRUE(chainWentOn);
    auto events = std::make_shared<std::vector<int64_t>>();
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVActionEvents::kActionExecutedNotification, nullptr, nullptr,
        [events](const fnd::NotificationCenter::Notification& notification) {
            events->push_back(notification.userInfo[OVActionEvents::kActionEventTypeKey].intValue());
        });
    // The link as the running program hands it on.
    LTInterAppNotificationService().didTriggerURLSchemeEvent("ltOrvo3D://enableSettings?3D=on&eq=Movie");

    // Before the main thread's next turn: the product and the equalizer with the movie curve, not yet 3D.
    const HeardSound movie = recordWithoutMainTurns(rig, 1.5);
    const HeardSound movieSettled{std::vector<float>(movie.left.begin() + movie.left.size() / 3, movie.left.end()),
                                  std::vector<float>(movie.right.begin() + movie.right.size() / 3, movie.right.end())};
    const double movieTilt = decibels(amplitudeAt(movieSettled, 0, 2000) / amplitudeAt(movieSettled, 0, 500));
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVOrvoStateChangeAction::kOrvoStateKey));
    // Heard only with the product on: while it is off every effect is bypassed.
    EXPECT_GT(movieTilt - offTilt, 2.0) << "2 kHz over 500 Hz: " << offTilt << " dB before, " << movieTilt
                                        << " dB with the movie preset";
    EXPECT_LT(movieSettled.level(1), movieSettled.level(0) * 1e-3) << "3D waits for the main thread's next turn";
    EXPECT_EQ(*events, (std::vector<int64_t>{int64_t(OVActionEvent::orvoState), int64_t(OVActionEvent::equalizerState),
                                             int64_t(OVActionEvent::equalizerPresetChange)}));

    rig.play(kSettle);
    const HeardSound surround = rig.record(1.0);
    EXPECT_GT(surround.level(1), surround.level(0) * 0.1)
        << "left " << surround.level(0) << ", right " << surround.level(1) << ": 3D surround is not heard";
    fnd::NotificationCenter::defaultCenter().remove(observation);
    EXPECT_EQ(*events, (std::vector<int64_t>{int64_t(OVActionEvent::orvoState), int64_t(OVActionEvent::equalizerState),
                                             int64_t(OVActionEvent::equalizerPresetChange),
                                             int64_t(OVActionEvent::effectsState)}));
    EXPECT_EQ(rig.store().activePresetIdentifier(), OVWebExtensionAdonService::kEqID);
}

} // namespace
