// The built program on a private sound server: with the product on, capture allowed and the server's only sink
// (itself a null sink, so a virtual output the user allowed switching away from) as the user's device, the whole
// desktop's sound goes through the program and comes back out on that sink; quitting puts the sink back. With the
// booster as the only effect the sound comes out at the booster's known gain, and the window's power switch takes
// that gain away and brings it back.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/ProgramWindow.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using directortest::boostOnlyProfiles;
using directortest::builtProgram;
using directortest::clickInWindow;
using directortest::DesktopTestServer;
using directortest::eventually;
using directortest::halfDecibelOf;
using directortest::hasSink;
using directortest::kToneAmplitude;
using directortest::kVirtualSink;
using directortest::launchProgram;
using directortest::logsOf;
using directortest::probesSettleAt;
using directortest::probeTone;
using directortest::StereoRecording;
using directortest::visibleMainWindow;
using directortest::whyNotRunnable;
using directortest::writeDefaults;
using directortest::writeSettingsStore;

TEST(SystemWideEndToEnd, TheDesktopsSoundGoesThroughTheProgramAndQuittingHandsTheSinkBack) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    writeDefaults(server);
    ASSERT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);

    const std::string log = server.homeDirectory() + "/orvo3d.log";
    const pid_t orvo = launchProgram(server, program, log);
    ASSERT_GT(orvo, 0);
    EXPECT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output\n"
        << logsOf(server, log);

    EXPECT_TRUE(probesSettleAt(server)) << "nothing played into the default output came out on "
                                        << DesktopTestServer::kOutputSink << "\n"
                                        << logsOf(server, log);
    // The null sink's monitor is digital silence unless something plays into it.
    const std::optional<StereoRecording> played = probeTone(server, "tone", 3);
    ASSERT_TRUE(played) << "the tone could not be played and recorded\n" << logsOf(server, log);
    const StereoRecording& heard = *played;
    EXPECT_GT(heard.peak, 0.01) << "nothing of the tone came out on " << DesktopTestServer::kOutputSink << "\n"
                                << logsOf(server, log);
    EXPECT_GT(heard.toneShare, 0.8) << "what came out is not the tone at its pitch";

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);
    EXPECT_FALSE(hasSink(server, kVirtualSink)) << "the program left its sink on the server";
}

// On a private X display, so that the power switch is clicked where a user clicks it: the volume column's power
// button, then the effects-off cover's "Switch On".
TEST(SystemWideEndToEnd, TheBoosterAloneSetsTheLevelAndThePowerSwitchTakesItAwayAndBack) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ORVO_SKIP_WITHOUT_XVFB(ui::test::XvfbDisplay::WindowManager::None);
    std::string why;
    auto display = ui::test::XvfbDisplay::start(ui::test::XvfbDisplay::WindowManager::None, &why);
    if (!display) {
        if (ui::test::XvfbDisplay::missingIsFailure()) {
            FAIL() << why;
        }
        GTEST_SKIP() << why;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    writeDefaults(server);
    constexpr double kBoost = 2.0;
    ASSERT_TRUE(writeSettingsStore(server, boostOnlyProfiles(kBoost)));

    const std::string log = server.homeDirectory() + "/orvo3d.log";
    const pid_t orvo = launchProgram(server, program, log, display->name());
    ASSERT_GT(orvo, 0);
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output\n"
        << logsOf(server, log);
    std::string window;
    ASSERT_TRUE(ui::test::XvfbDisplay::waitFor([&] { return !(window = visibleMainWindow(*display)).empty(); }))
        << "the main window never appeared\n"
        << logsOf(server, log);

    // The booster's factor after the pre-amplifier's headroom at 0 dB.
    const double boosted = kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);
    EXPECT_TRUE(probesSettleAt(server, boosted, halfDecibelOf(boosted)))
        << "the tone never came out at the booster's gain\n"
        << logsOf(server, log);

    // Off: the power button at the top of the volume column. The booster's gain goes; the pre-amplifier's headroom
    // stays, as the system player keeps its factor whatever the power state.
    clickInWindow(*display, window, 150, 110);
    const double plain = kToneAmplitude * oveffects::preampGainPart(0.0f);
    EXPECT_TRUE(probesSettleAt(server, plain, halfDecibelOf(plain))) << "the power button did not take the gain away\n"
                                                                     << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), kVirtualSink) << "switching the effects off must not end system-wide playback";

    // On again: the effects-off cover's "Switch On" in the middle of the effect sections.
    clickInWindow(*display, window, 700, 341);
    EXPECT_TRUE(probesSettleAt(server, boosted, halfDecibelOf(boosted))) << "Switch On did not bring the gain back\n"
                                                                         << logsOf(server, log);

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);
    EXPECT_FALSE(hasSink(server, kVirtualSink)) << "the program left its sink on the server";
}

} // namespace
