// The built program on a private sound server with a logind of the test's own on a private system bus: the
// computer going to sleep stops the playthrough, so what applications play no longer reaches the user's sink; waking
// brings it back; powering off hands the user's sink back as the default output.

#include "app/director/testsupport/ToneOnDesktopServer.h"

#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/FakeLogind.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace directortest;

// Below this peak nothing of the tone came out (the null sink's monitor is digital silence otherwise).
constexpr double kSilentPeak = 0.01;

struct Recording {
    // The loudest sample, full scale 1.
    double peak = 0;
    // The median share of the left channel's power at the tone's frequency over the 10 ms blocks that carry sound.
    double toneShare = 0;
};

// Goertzel at `frequency`: the power of that one bin against the block's whole power.
double toneShareOf(const std::vector<double>& block, double frequency, double sampleRate) {
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    double total = 0;
    for (const double sample : block) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        total += sample * sample;
    }
    const double bin = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return total == 0 ? 0 : bin * 2 / (static_cast<double>(block.size()) * total);
}

// A raw 16-bit stereo recording at 48 kHz.
Recording analyse(const std::string& path, double frequency) {
    constexpr double kSampleRate = 48000;
    constexpr size_t kBlockFrames = 480;
    constexpr double kSoundFloor = 0.001;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 4;
    Recording result;
    std::vector<double> left(frames);
    for (size_t i = 0; i < frames; ++i) {
        int16_t l = 0;
        int16_t r = 0;
        std::memcpy(&l, &bytes[i * 4], 2);
        std::memcpy(&r, &bytes[i * 4 + 2], 2);
        left[i] = l / 32768.0;
        result.peak = std::max({result.peak, std::abs(left[i]), std::abs(r / 32768.0)});
    }
    std::vector<double> shares;
    for (size_t start = 0; start + kBlockFrames <= frames; start += kBlockFrames) {
        const std::vector<double> block(left.begin() + static_cast<std::ptrdiff_t>(start),
                                        left.begin() + static_cast<std::ptrdiff_t>(start + kBlockFrames));
        double power = 0;
        for (const double sample : block) {
            power += sample * sample;
        }
        if (std::sqrt(power / kBlockFrames) > kSoundFloor) {
            shares.push_back(toneShareOf(block, frequency, kSampleRate));
        }
    }
    if (!shares.empty()) {
        const auto middle = shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2);
        std::nth_element(shares.begin(), middle, shares.end());
        result.toneShare = *middle;
    }
    return result;
}

std::string readLog(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the program and the sound server said, for a failure's message.
std::string logsOf(const DesktopTestServer& server, const std::string& programLog) {
    return "program:\n" + readLog(programLog) + "sound server:\n" + readLog(server.homeDirectory() + "/server.log");
}

// A client plays the tone into the default output; what reaches the user's sink is recorded from its monitor. Nothing
// when a tool could not be started or the client could not play.
std::optional<Recording> playAndRecordTone(DesktopTestServer& server, const std::string& name, double seconds) {
    const std::string tone = server.homeDirectory() + "/" + name + ".wav";
    if (!DesktopTestServer::writeSineWav(tone, 1000, kToneAmplitude, seconds)) {
        return std::nullopt;
    }
    // A sink nothing plays into may hand the recorder no frames at all: the last probe's file must not answer then.
    // Without a latency of its own the recorder may get its frames in fragments of seconds (PipeWire).
    const std::string recorded = server.homeDirectory() + "/" + name + ".raw";
    std::filesystem::remove(recorded);
    const pid_t recorder = server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor",
                                         "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                                         "--latency-msec=10"},
                                        recorded);
    const pid_t player = server.spawn({"paplay", tone});
    const bool played = recorder > 0 && player > 0 && server.wait(player, 60) == 0;
    if (recorder > 0) {
        server.end(recorder);
    }
    if (!played) {
        return std::nullopt;
    }
    return analyse(recorded, 1000);
}

// The tone played into the default output comes out on the user's sink at its pitch.
bool toneComesOut(DesktopTestServer& server) {
    const std::optional<Recording> heard = playAndRecordTone(server, "probe", 0.5);
    return heard && heard->peak > kSilentPeak && heard->toneShare > 0.8;
}

// The tone was played and nothing of it came out.
bool toneIsLost(DesktopTestServer& server) {
    const std::optional<Recording> heard = playAndRecordTone(server, "probe", 0.5);
    return heard && heard->peak < kSilentPeak;
}

// The helper beside the program (when built) serves this server's session only: another test's program starting
// its own helper must not end this one, which would put "ci_out" back at any moment.
TEST(SessionEventsEndToEnd, SleepStopsThePlaythroughWakeBringsItBackAndPowerOffHandsTheSinkBack) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // The server first: while it lives this process acts as the account the program runs as, so the bus and logind
    // made next are that account's and the program may talk to them.
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    fnd::test::PrivateSessionBus systemBus;
    if (!systemBus.start()) {
        GTEST_SKIP() << "dbus-daemon cannot be started here";
    }
    sys::test::FakeLogind logind(systemBus.address());
    ASSERT_TRUE(logind.ready());
    writeDefaults(server);
    ASSERT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);

    const std::string log = server.homeDirectory() + "/orvo3d.log";
    const pid_t orvo = launchProgram(server, program, log, {}, {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address()});
    ASSERT_GT(orvo, 0);
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output\n"
        << logsOf(server, log);
    ASSERT_TRUE(eventually([&] { return toneComesOut(server); }))
        << "nothing played into the default output came out on " << DesktopTestServer::kOutputSink << "\n"
        << logsOf(server, log);
    // The program follows logind once it holds its delay on sleep.
    ASSERT_TRUE(eventually([&] { return logind.inhibitorHeld(); })) << logsOf(server, log);

    // Sleep stops the playthrough; the virtual device stays the default, so what is played there is lost.
    logind.emitPrepareForSleep(true);
    // The program lets its delay go once its sleep observers ran.
    EXPECT_TRUE(eventually([&] { return !logind.inhibitorHeld(); })) << "the program never heard of the sleep\n"
                                                                     << logsOf(server, log);
    EXPECT_TRUE(eventually([&] { return toneIsLost(server); }))
        << "the playthrough went on after the computer went to sleep\n"
        << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), kVirtualSink) << "sleep must not hand the output back\n" << logsOf(server, log);

    // Waking finds the same output again and plays through it a second later.
    logind.emitPrepareForSleep(false);
    EXPECT_TRUE(eventually([&] { return toneComesOut(server); })) << "the playthrough did not come back after wake\n"
                                                                  << logsOf(server, log);

    // Powering off ends system-wide playback: the user's own sink is the default again while the program still runs.
    logind.emitPrepareForShutdown(true);
    EXPECT_TRUE(eventually([&] { return server.defaultSink() == DesktopTestServer::kOutputSink; }))
        << "power-off did not hand " << DesktopTestServer::kOutputSink << " back\n"
        << logsOf(server, log);

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
    EXPECT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);
}

} // namespace
