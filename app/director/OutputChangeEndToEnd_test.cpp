// The built program on a private sound server with two sinks of the user's: an application's stream that is playing
// while the user makes the other sink the default output goes on being processed, now on the new sink. The booster
// alone sets the processed level, so the effect shows as the tone's level on the new sink's monitor: the unprocessed
// tone comes out 4 dB louder than the processed one.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <string>

namespace {

using namespace directortest;

constexpr const char* kSecondSink = "ci_desk";
constexpr double kBoost = 2.0;
constexpr double kToleranceDb = 1.0;
// Long enough for the program to follow the change however loaded the machine; the stream is ended once checked.
constexpr double kStreamSeconds = 100;
// What is measured as "now": the last second on a monitor.
constexpr double kNowSeconds = 1.0;
// Bound of each wait: together within CTest's timeout, so a failing one ends the test with the logs.
constexpr double kCheckSeconds = 40;

bool atLevel(const StereoRecording& heard, double level) {
    const double low = level * std::pow(10.0, -kToleranceDb / 20);
    const double high = level * std::pow(10.0, kToleranceDb / 20);
    return heard.toneShare > 0.8 && heard.leftLevel >= low && heard.leftLevel <= high && heard.rightLevel >= low &&
           heard.rightLevel <= high;
}

std::string describe(const StereoRecording& heard, double expected) {
    return "expected " + std::to_string(decibelsOf(expected)) + " dBFS, heard " +
           std::to_string(decibelsOf(heard.leftLevel)) + " / " + std::to_string(decibelsOf(heard.rightLevel)) +
           " dBFS (share of the tone " + std::to_string(heard.toneShare) + ")";
}

// Disabled: an open fault of the bridge's capture. Within a second of the change the program has taken the new sink
// (its output stream plays there, its own sink is the default again) and the playing stream is back on its sink,
// but what comes out of the program for that stream is the tone untouched: -12.04 dBFS, the unprocessed level
// exactly, where the booster gives -16.02 (even the pre-amplifier's headroom alone would take it to -22), for the
// rest of the stream's life (12 s watched, PulseAudio and PipeWire alike). A new stream after it comes out
// processed at -16.02.
TEST(OutputChangeEndToEnd, DISABLED_AStreamPlayingWhileTheDefaultOutputChangesIsProcessedOnTheNewOutput) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DesktopTestServer server({std::string("module-null-sink sink_name=") + kSecondSink + " rate=48000 channels=2"});
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    const std::string log = server.homeDirectory() + "/orvo3d.log";
    pid_t orvo = 0;
    ASSERT_NO_FATAL_FAILURE(startBoostedProgramCarryingSound(server, program, log, kBoost, orvo));
    const double processed = kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);

    const std::string first = server.homeDirectory() + "/first.raw";
    const std::string second = server.homeDirectory() + "/second.raw";
    const pid_t firstRecorder = startRecording(server, DesktopTestServer::kOutputSink, first);
    const pid_t secondRecorder = startRecording(server, kSecondSink, second);
    ASSERT_GT(firstRecorder, 0);
    ASSERT_GT(secondRecorder, 0);
    const std::string tone = server.homeDirectory() + "/long.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(tone, kToneFrequency, kToneAmplitude, kStreamSeconds));
    const pid_t player = server.spawn({"paplay", tone});
    ASSERT_GT(player, 0);

    StereoRecording heard;
    ASSERT_TRUE(fnd::test::eventually(
        [&] { return atLevel(heard = analyseStereoTail(first, kNowSeconds, kToneFrequency), processed); },
        kCheckSeconds))
        << "the stream was not processed on " << DesktopTestServer::kOutputSink
        << " before the change: " << describe(heard, processed) << "\n"
        << logsOf(server, log);

    // The user picks the other sink; the server moves every stream that follows the default there.
    server.pactl({"set-default-sink", kSecondSink});
    EXPECT_TRUE(fnd::test::eventually([&] { return server.defaultSink() == kVirtualSink; }, kCheckSeconds))
        << "the program did not take the new output\n"
        << logsOf(server, log);
    EXPECT_TRUE(fnd::test::eventually(
        [&] { return atLevel(heard = analyseStereoTail(second, kNowSeconds, kToneFrequency), processed); },
        kCheckSeconds))
        << "the playing stream did not come out processed on " << kSecondSink
        << " (unprocessed: " << decibelsOf(kToneAmplitude) << " dBFS): " << describe(heard, processed) << "\nstreams:\n"
        << streamsOnSinks(server) << logsOf(server, log);
    // And stays so: a second later it is still the processed tone, and nothing of it is left on the old sink.
    const auto settledAt = std::chrono::steady_clock::now();
    fnd::test::eventually([&] { return std::chrono::steady_clock::now() - settledAt >= std::chrono::seconds(2); },
                          kCheckSeconds);
    heard = analyseStereoTail(second, kNowSeconds, kToneFrequency);
    EXPECT_TRUE(atLevel(heard, processed)) << "later on " << kSecondSink << ": " << describe(heard, processed);
    EXPECT_LT(analyseStereoTail(first, kNowSeconds, kToneFrequency).peak, 1e-4)
        << "the stream still comes out on " << DesktopTestServer::kOutputSink;

    server.end(player);
    server.end(firstRecorder);
    server.end(secondRecorder);
    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), kSecondSink) << "quitting must hand back the output the user chose last";
}

} // namespace
