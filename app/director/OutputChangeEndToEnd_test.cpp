// The built program on a private sound server with two sinks of the user's: an application's stream that is playing
// while the output changes under it (the user makes the other sink the default output, or the sink the program
// plays on goes away) goes on being processed, now on the other sink. The booster alone sets the processed level, so
// the effect shows as the tone's level on the new sink's monitor: the unprocessed tone comes out 4 dB louder than the
// processed one. The user's picks are followed back and forth, each time with the program's sink the default again.

#include "app/director/testsupport/MonitorRecording.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <sstream>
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

// How the output changes under the playing stream.
enum class Change {
    // The user makes the other sink the default; the server moves every stream that follows the default there.
    UserPicksAnotherSink,
    // The sink the program plays on goes away (a device unplugged), leaving the other one.
    CurrentSinkRemoved,
};

// The module that made a sink, by the sink's name as its arguments give it; empty when none.
std::string moduleOf(DesktopTestServer& server, const std::string& sink) {
    std::istringstream lines(server.pactl({"list", "short", "modules"}));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("sink_name=" + sink + " ") != std::string::npos ||
            line.find("sink_name=" + sink + "\t") != std::string::npos) {
            return line.substr(0, line.find_first_of(" \t"));
        }
    }
    return {};
}

// The source a recorder records from, by the recorder's process id; empty when the server lists no such recorder.
std::string sourceOfRecorder(DesktopTestServer& server, pid_t recorder) {
    std::string index;
    std::istringstream lines(server.pactl({"list", "source-outputs"}));
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 8, "Source: ") == 0) {
            index = line.substr(first + 8);
        } else if (line.find("application.process.id = \"" + std::to_string(recorder) + "\"") != std::string::npos) {
            std::istringstream sources(server.pactl({"list", "short", "sources"}));
            for (std::string source; std::getline(sources, source);) {
                std::istringstream fields(source);
                std::string number;
                std::string name;
                fields >> number >> name;
                if (number == index) {
                    return name;
                }
            }
            return "source #" + index;
        }
    }
    return {};
}

class OutputChangeEndToEnd : public testing::TestWithParam<Change> {};

TEST_P(OutputChangeEndToEnd, AStreamPlayingWhileTheOutputChangesIsProcessedOnTheNewOutput) {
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
    pid_t firstRecorder = startRecording(server, DesktopTestServer::kOutputSink, first);
    ASSERT_GT(firstRecorder, 0);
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

    if (GetParam() == Change::UserPicksAnotherSink) {
        server.pactl({"set-default-sink", kSecondSink});
    } else {
        const std::string module = moduleOf(server, DesktopTestServer::kOutputSink);
        ASSERT_FALSE(module.empty()) << server.pactl({"list", "short", "modules"});
        server.pactl({"unload-module", module});
        ASSERT_FALSE(hasSink(server, DesktopTestServer::kOutputSink));
    }
    ASSERT_TRUE(fnd::test::eventually([&] { return server.defaultSink() == kVirtualSink; }, kCheckSeconds))
        << "the program did not take the new output\n"
        << logsOf(server, log);

    // The new sink is heard by a recorder started only now. A recorder of its monitor started before the change was
    // moved by the server (PulseAudio 16) to the program's sink's monitor as the program made its sink the default
    // again, and heard the applications' unprocessed mix there, not what the program plays on the new sink.
    server.end(firstRecorder);
    const std::string second = server.homeDirectory() + "/second.raw";
    const pid_t secondRecorder = startRecording(server, kSecondSink, second);
    ASSERT_GT(secondRecorder, 0);
    const std::string secondMonitor = std::string(kSecondSink) + ".monitor";
    EXPECT_TRUE(fnd::test::eventually(
        [&] { return atLevel(heard = analyseStereoTail(second, kNowSeconds, kToneFrequency), processed); },
        kCheckSeconds))
        << "the playing stream did not come out processed on " << kSecondSink
        << " (unprocessed: " << decibelsOf(kToneAmplitude) << " dBFS): " << describe(heard, processed)
        << "\nrecorded from " << sourceOfRecorder(server, secondRecorder) << "\nstreams:\n"
        << streamsOnSinks(server) << logsOf(server, log);
    // And stays so: a second later it is still the processed tone, and nothing of it is left on the old sink.
    firstRecorder =
        GetParam() == Change::UserPicksAnotherSink ? startRecording(server, DesktopTestServer::kOutputSink, first) : 0;
    const auto settledAt = std::chrono::steady_clock::now();
    fnd::test::eventually([&] { return std::chrono::steady_clock::now() - settledAt >= std::chrono::seconds(2); },
                          kCheckSeconds);
    heard = analyseStereoTail(second, kNowSeconds, kToneFrequency);
    EXPECT_TRUE(atLevel(heard, processed)) << "later on " << kSecondSink << ": " << describe(heard, processed);
    EXPECT_EQ(sourceOfRecorder(server, secondRecorder), secondMonitor) << "the measure of the new sink was moved";
    if (GetParam() == Change::UserPicksAnotherSink) {
        ASSERT_GT(firstRecorder, 0);
        EXPECT_LT(analyseStereoTail(first, kNowSeconds, kToneFrequency).peak, 1e-4)
            << "the stream still comes out on " << DesktopTestServer::kOutputSink;
        server.end(firstRecorder);
    }

    server.end(player);
    server.end(secondRecorder);
    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), kSecondSink) << "quitting must hand back the output the user chose last";
}

// The user picks one sink and then the other, back and forth, while a stream plays: each pick is followed, the
// program's sink becomes the default again every time, and the processed stream comes out on the sink picked last
// and on no other.
TEST(OutputPicksEndToEnd, EachSinkTheUserPicksTakesTheProcessedStreamAndTheProgramsSinkStaysTheDefault) {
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
    const std::string tone = server.homeDirectory() + "/long.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(tone, kToneFrequency, kToneAmplitude, kStreamSeconds));
    const pid_t player = server.spawn({"paplay", tone});
    ASSERT_GT(player, 0);

    const std::string first = DesktopTestServer::kOutputSink;
    const std::string second = kSecondSink;
    const struct {
        std::string picked;
        std::string other;
    } picks[] = {{second, first}, {first, second}, {second, first}};
    for (const auto& pick : picks) {
        SCOPED_TRACE("the user picks " + pick.picked);
        server.pactl({"set-default-sink", pick.picked});
        ASSERT_TRUE(fnd::test::eventually([&] { return server.defaultSink() == kVirtualSink; }, kCheckSeconds))
            << "the program's sink did not become the default again\n"
            << logsOf(server, log);
        // Recorders start only now: one started before the pick could be moved with the default (see above).
        const std::string onPicked = server.homeDirectory() + "/picked.raw";
        const std::string onOther = server.homeDirectory() + "/other.raw";
        const pid_t pickedRecorder = startRecording(server, pick.picked, onPicked);
        const pid_t otherRecorder = startRecording(server, pick.other, onOther);
        ASSERT_GT(pickedRecorder, 0);
        ASSERT_GT(otherRecorder, 0);
        StereoRecording heard;
        EXPECT_TRUE(fnd::test::eventually(
            [&] { return atLevel(heard = analyseStereoTail(onPicked, kNowSeconds, kToneFrequency), processed); },
            kCheckSeconds))
            << "the stream did not come out processed on " << pick.picked << ": " << describe(heard, processed)
            << "\nstreams:\n"
            << streamsOnSinks(server) << logsOf(server, log);
        const StereoRecording left = analyseStereoTail(onOther, kNowSeconds, kToneFrequency);
        EXPECT_LT(left.peak, 1e-4) << "the stream still comes out on " << pick.other;
        EXPECT_EQ(server.defaultSink(), kVirtualSink);
        server.end(pickedRecorder);
        server.end(otherRecorder);
    }

    server.end(player);
    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), kSecondSink) << "quitting must hand back the output the user picked last";
}

INSTANTIATE_TEST_SUITE_P(Output, OutputChangeEndToEnd,
                         testing::Values(Change::UserPicksAnotherSink, Change::CurrentSinkRemoved),
                         [](const testing::TestParamInfo<Change>& info) {
                             return info.param == Change::UserPicksAnotherSink ? "UserPicksAnotherSink"
                                                                               : "CurrentSinkRemoved";
                         });

} // namespace
