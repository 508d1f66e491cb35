// The built program on a private sound server, switched off by the user's stored choice while effects that change
// the sound a lot are set on (the booster at twice the level and the pitch two steps up): the desktop's sound still
// goes through the program, with every effect muted and the pre-amplifier's headroom the only change. A tone through
// the program comes out at that factor times the level of the same tone played straight into the user's sink in the
// same run, as pure and at the same pitch.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace directortest;

constexpr double kBoost = 2.0;
constexpr double kPitchSteps = 2.0;
constexpr double kLevelToleranceDb = 0.5;
// Two steps of pitch move the tone by 12 %; a hundredth of that is no effect left on. Exact pitch is the capture's.
constexpr double kPitchTolerance = 0.01;
constexpr double kProbeSeconds = 1.0;
constexpr double kCheckSeconds = 60;

// The booster-only profiles with the pitch on as well, two steps up.
fnd::Value boostAndPitchProfiles() {
    fnd::Value profiles = boostOnlyProfiles(kBoost);
    if (fnd::Array* list = profiles.asArray()) {
        for (fnd::Value& profile : *list) {
            fnd::Dictionary* dictionary = profile.asDictionary();
            fnd::Array* settings = dictionary ? (*dictionary)["Settings"].asArray() : nullptr;
            if (!settings) {
                continue;
            }
            for (fnd::Value& setting : *settings) {
                if (setting["SettingIdentifier"].stringValue() == oveffects::kPitchIdentifier) {
                    setting.set("SettingState", true);
                    setting.set("SettingValues", fnd::Value{{"0", kPitchSteps}});
                }
            }
        }
    }
    return profiles;
}

// The stored choices of writeDefaults with the product switched off.
void writeSwitchedOffDefaults(const DesktopTestServer& server) {
    std::filesystem::create_directories(defaultsFile(server).parent_path());
    std::ofstream(defaultsFile(server)) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<plist version=\"1.0\"><dict>"
                                           "<key>kOrvoState</key><false/>"
                                           "<key>CapturePermissionStatus</key><integer>3</integer>"
                                           "<key>PitchCorrectionAppliedState</key><true/>"
                                           "<key>DriverSwitchAllowed</key><true/>"
                                           "</dict></plist>\n";
}

std::string describe(const StereoRecording& heard) {
    return std::to_string(decibelsOf(heard.leftLevel)) + " / " + std::to_string(decibelsOf(heard.rightLevel)) +
           " dBFS at " + std::to_string(heard.frequency) + " Hz, share of the tone " + std::to_string(heard.toneShare);
}

TEST(SwitchedOffEndToEnd, TheSoundPassesAtThePreamplifiersFactorOfTheDirectPathAsPureAndAtItsPitch) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    writeSwitchedOffDefaults(server);
    ASSERT_TRUE(writeSettingsStore(server, boostAndPitchProfiles()));
    const std::string log = server.homeDirectory() + "/orvo3d.log";
    const pid_t orvo = launchProgram(server, program, log);
    ASSERT_GT(orvo, 0);
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "switched off, the program must still play the desktop's sound through its own device\n"
        << logsOf(server, log);

    // The direct path: the same tone straight into the user's sink, recorded the same way.
    const std::string tone = server.homeDirectory() + "/direct.wav";
    const std::string recorded = server.homeDirectory() + "/direct.raw";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(tone, kToneFrequency, kToneAmplitude, kProbeSeconds));
    const pid_t recorder = startRecording(server, DesktopTestServer::kOutputSink, recorded);
    ASSERT_GT(recorder, 0);
    const pid_t player = server.spawn({"paplay", "-d", DesktopTestServer::kOutputSink, tone});
    ASSERT_GT(player, 0);
    ASSERT_EQ(server.wait(player, 60), 0);
    server.end(recorder);
    const StereoRecording direct = analyseStereo(recorded, kToneFrequency);
    ASSERT_GT(direct.toneShare, 0.98) << "the direct path itself did not carry the tone: " << describe(direct);

    const double expected = direct.leftLevel * oveffects::preampGainPart(0.0f);
    StereoRecording heard;
    EXPECT_TRUE(probesSettleNear(server, expected, kLevelToleranceDb, &heard, kCheckSeconds))
        << "through the program: " << describe(heard) << "; direct: " << describe(direct) << ", times "
        << oveffects::preampGainPart(0.0f) << " is " << decibelsOf(expected) << " dBFS\n"
        << logsOf(server, log);
    EXPECT_GT(heard.toneShare, direct.toneShare - 0.02)
        << "through the program: " << describe(heard) << "; direct: " << describe(direct);
    EXPECT_NEAR(heard.frequency, direct.frequency, direct.frequency * kPitchTolerance)
        << "through the program: " << describe(heard) << "; direct: " << describe(direct);
    EXPECT_EQ(server.defaultSink(), kVirtualSink);

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);
}

} // namespace
