// The built program on a private sound server, as a desktop's volume keys meet it: while the program runs the
// default output is its own sink, and that sink's volume and mute are what the keys change. They must act on what
// comes out on the user's sink by the server's own volume curve, keep doing so after the sound server restarts, and
// never leave the user's sink silenced. The booster alone sets the processed level, so every expected level is the
// tone times known factors.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <string>

namespace {

using namespace directortest;

constexpr double kBoost = 2.0;
// What the volume curve allows either side of the expected level.
constexpr double kToleranceDb = 1.0;
// Bound of one settling check: every check of a test together fits in CTest's timeout, so a failing one still ends
// the test with the logs. A change is heard within a probe or two.
constexpr double kCheckSeconds = 30;

// The tone as the booster and the pre-amplifier's headroom at 0 dB leave it, before any volume.
double processedLevel() {
    return kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);
}

std::string describe(const StereoRecording& heard, double expected) {
    return "expected " + std::to_string(decibelsOf(expected)) + " dBFS, heard " +
           std::to_string(decibelsOf(heard.leftLevel)) + " / " + std::to_string(decibelsOf(heard.rightLevel)) +
           " dBFS (peak " + std::to_string(heard.peak) + ", share of the tone " + std::to_string(heard.toneShare) + ")";
}

// The program started on a private server with the booster alone, carrying sound; each test's server, log and
// process.
class DefaultOutputVolumeEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path program = builtProgram();
        if (const std::string why = whyNotRunnable(program); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        log = server.homeDirectory() + "/orvo3d.log";
        ASSERT_NO_FATAL_FAILURE(startBoostedProgramCarryingSound(server, program, log, kBoost, orvo));
    }

    // The user sets the default output to `percent` and hears the processed tone at that volume.
    void setTheUsersVolumeAndHearIt(int percent) {
        setDefaultOutputVolume(server, percent);
        const double expected = processedLevel() * serverVolumeFactor(percent / 100.0);
        StereoRecording heard;
        ASSERT_TRUE(probesSettleNear(server, expected, kToleranceDb, &heard, kCheckSeconds))
            << describe(heard, expected) << "\n"
            << logsOf(server, log);
    }

    // The program quits; the tone straight into the user's sink comes out at the user's `percent`.
    void quitAndHearTheUsersVolume(int percent) {
        ASSERT_EQ(::kill(orvo, SIGTERM), 0);
        EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
        ASSERT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);
        const double expected = kToneAmplitude * serverVolumeFactor(percent / 100.0);
        StereoRecording heard;
        EXPECT_TRUE(probesSettleNear(server, expected, kToleranceDb, &heard, kCheckSeconds))
            << "after quitting: " << describe(heard, expected);
    }

    DesktopTestServer server;
    std::string log;
    pid_t orvo = 0;
};

TEST_F(DefaultOutputVolumeEndToEnd, VolumeAndMuteActByTheServersCurveAndQuittingLeavesTheUsersSinkHeard) {

    struct Row {
        int percent;
        bool muted;
    };
    // Down, muted (at a volume that would still be heard), and back up.
    constexpr Row kRows[] = {{100, false}, {50, false}, {20, false}, {20, true}, {50, false}};
    for (const Row& row : kRows) {
        setDefaultOutputVolume(server, row.percent, row.muted);
        ASSERT_EQ(server.defaultSink(), kVirtualSink) << "a volume change must not end system-wide playback";
        const double expected = row.muted ? 0.0 : processedLevel() * serverVolumeFactor(row.percent / 100.0);
        StereoRecording heard;
        EXPECT_TRUE(probesSettleNear(server, expected, kToleranceDb, &heard, kCheckSeconds))
            << "default output at " << row.percent << " %" << (row.muted ? ", muted" : "") << ": "
            << describe(heard, expected) << "\n"
            << logsOf(server, log);
    }

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    const std::optional<SinkVolume> userSinkAtEnd = sinkVolume(server, DesktopTestServer::kOutputSink);
    ASSERT_TRUE(userSinkAtEnd);
    EXPECT_FALSE(userSinkAtEnd->muted) << "quitting left the user's sink muted";
    EXPECT_GT(userSinkAtEnd->fraction, 0.0) << "quitting left the user's sink at 0 %";
}

// After the sound server restarts (as after a crash) the program plays again, the volume keys act on its new sink as
// before, and nothing of the failed reads while the server was gone silenced the user's sink.
TEST_F(DefaultOutputVolumeEndToEnd, AfterAServerRestartTheVolumeKeysStillActAndTheUsersSinkIsNotSilenced) {
    ASSERT_NO_FATAL_FAILURE(setTheUsersVolumeAndHearIt(50));
    StereoRecording heard;

    // A restart, as after a crash: while the server is gone every read of a volume fails, and none of that may
    // reach the user's sink.
    server.kill();
    ASSERT_TRUE(server.start()) << server.unavailableReason();
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output again\n"
        << logsOf(server, log);
    ASSERT_TRUE(probesSettleAt(server)) << "nothing came out after the restart\n" << logsOf(server, log);
    const std::optional<SinkVolume> userSinkAfter = sinkVolume(server, DesktopTestServer::kOutputSink);
    ASSERT_TRUE(userSinkAfter);
    EXPECT_FALSE(userSinkAfter->muted) << "the restart left the user's sink muted";
    EXPECT_GT(userSinkAfter->fraction, 0.0) << "the restart left the user's sink at 0 %";
    // The volume keys act on the new connection's default output as they did before.
    setDefaultOutputVolume(server, 20);
    const double expected = processedLevel() * serverVolumeFactor(0.2);
    EXPECT_TRUE(probesSettleNear(server, expected, kToleranceDb, &heard, kCheckSeconds))
        << "default output at 20 % after the restart: " << describe(heard, expected) << "\n"
        << logsOf(server, log);

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
}

// The volume the user last set is what they hear after quitting, when the user's sink is the default output
// again: the sound does not jump louder as the program lets go.
TEST_F(DefaultOutputVolumeEndToEnd, TheVolumeTheUserLastSetHoldsAfterQuitting) {

    ASSERT_NO_FATAL_FAILURE(setTheUsersVolumeAndHearIt(50));
    // Unprocessed now: the tone straight into the user's sink, at the user's volume.
    quitAndHearTheUsersVolume(50);
}

// The same over a restart of the sound server first (PipeWire's session manager puts a level of its own on the new
// sink as it appears).
TEST_F(DefaultOutputVolumeEndToEnd, TheVolumeTheUserLastSetHoldsOverAServerRestartAndAfterQuitting) {

    ASSERT_NO_FATAL_FAILURE(setTheUsersVolumeAndHearIt(50));
    const double atUsersVolume = serverVolumeFactor(0.5);
    StereoRecording heard;

    server.kill();
    ASSERT_TRUE(server.start()) << server.unavailableReason();
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output again\n"
        << logsOf(server, log);
    EXPECT_TRUE(probesSettleNear(server, processedLevel() * atUsersVolume, kToleranceDb, &heard, kCheckSeconds))
        << "after the restart: " << describe(heard, processedLevel() * atUsersVolume) << "\n"
        << logsOf(server, log);

    // Unprocessed now: the tone straight into the user's sink, at the user's volume.
    quitAndHearTheUsersVolume(50);
}

} // namespace
