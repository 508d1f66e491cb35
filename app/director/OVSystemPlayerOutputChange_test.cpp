// The real system-wide player on simulated devices while the output changes under a playing sound: the user picks
// another output, or the output in use goes away. Only the booster (at a known factor) and the pre-amplifier at 0 dB
// are on, so the effects show as the tone's level: what comes out of the new output must still be boosted.

#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVPreampGainFactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using directortest::RigSetting;
using directortest::SoundRig;

constexpr double kToneAmplitude = 0.1;
constexpr double kBoost = 2.0;
constexpr double kToleranceDb = 0.5;
// Long enough for a change to pass the chain's ramps (and an effect's fade in) before anything is measured.
constexpr double kSettle = 1.0;
// How many of the rig's waits the player may take to start.
constexpr int kStartLooks = 6;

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

// The booster at `factor`, without its limiter, for every kind of output.
RigSetting boosterAt(double factor) {
    const fnd::Value level{{"0", factor}, {"2", 0}};
    fnd::Value values = level;
    for (const char* output : {"bluetoothSpeaker", "externalSpeaker", "headphone", "internalSpeaker", "usbSpeaker"}) {
        values.set(output, level);
    }
    return {oveffects::kGainLiftIdentifier, true, values};
}

enum class Change {
    // The user makes another output the default.
    UserPicksAnotherOutput,
    // The output in use goes away (unplugged), leaving the other one.
    CurrentOutputRemoved,
};

class SystemPlayerOutputChange : public testing::TestWithParam<Change> {};

TEST_P(SystemPlayerOutputChange, TheSoundStaysProcessedOnTheNewOutput) {
    if (const std::string why = whyNoBuiltBundle(); !why.empty()) {
        FAIL() << why;
    }
    SoundRig rig({boosterAt(kBoost)}, hal::Signal::sine(1000, float(kToneAmplitude)),
                 hal::Signal::sine(1000, float(kToneAmplitude)),
                 {devicestest::SimulatedDevices::output("Sound Card", hal::kAudioDeviceTransportTypePCI)});
    const hal::ObjectID other = rig.otherOutputs().at(0);
    bool playing = false;
    for (int look = 0; look < kStartLooks && !playing; ++look) {
        playing = rig.waitUntilPlaying();
    }
    ASSERT_TRUE(playing) << "the system-wide player did not start";
    const double processed = kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);

    rig.play(kSettle);
    const double before = rig.record(1.0).level(0);
    ASSERT_NEAR(decibels(before / processed), 0.0, kToleranceDb)
        << "before the change: " << decibels(before) << " dBFS, processed " << decibels(processed);

    // Weak, so that the old engine object goes when the player lets it go, as it would in the program.
    const std::weak_ptr<OVPlaythroughEngine> firstEngine = rig.director().systemPlayer()->systemPlayer();
    if (GetParam() == Change::UserPicksAnotherOutput) {
        rig.devices().setDefaultOutput(other);
    } else {
        rig.devices().sim->removeDevice(rig.speakers());
    }
    bool restarted = false;
    for (int look = 0; look < kStartLooks && !restarted; ++look) {
        rig.play(0.1);
        restarted = rig.waitUntilPlaying() && rig.director().systemPlayer()->systemPlayer() != firstEngine.lock();
    }
    ASSERT_TRUE(restarted) << "the player did not start again on the new output";

    rig.play(kSettle);
    const directortest::HeardSound heard = rig.record(1.0, other);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(decibels(heard.level(channel) / processed), 0.0, kToleranceDb)
            << "channel " << channel << " on the new output: " << decibels(heard.level(channel))
            << " dBFS, processed " << decibels(processed) << ", unprocessed " << decibels(kToneAmplitude);
    }
}

INSTANTIATE_TEST_SUITE_P(Output, SystemPlayerOutputChange,
                         testing::Values(Change::UserPicksAnotherOutput, Change::CurrentOutputRemoved),
                         [](const testing::TestParamInfo<Change>& info) {
                             return info.param == Change::UserPicksAnotherOutput ? "UserPicksAnotherOutput"
                                                                                 : "CurrentOutputRemoved";
                         });

} // namespace
