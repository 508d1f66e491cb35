// The built program on a private sound server: with the product on, capture allowed and the server's only sink
// (itself a null sink, so a virtual output the user allowed switching away from) as the user's device, the whole
// desktop's sound goes through the program and comes back out on that sink; quitting puts the sink back. With the
// booster as the only effect the sound comes out at the booster's known gain, and the window's power switch takes
// that gain away and brings it back.

#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using directortest::boostOnlyProfiles;
using directortest::builtProgram;
using directortest::DesktopTestServer;
using directortest::eventually;
using directortest::kToneAmplitude;
using directortest::kVirtualSink;
using directortest::launchProgram;
using directortest::logsOf;
using directortest::median;
using directortest::whyNotRunnable;
using directortest::writeDefaults;
using directortest::writeSettingsStore;

bool hasSink(DesktopTestServer& server, const std::string& name) {
    std::istringstream lines(server.pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index;
        std::string sink;
        fields >> index >> sink;
        if (sink == name) {
            return true;
        }
    }
    return false;
}

struct Recording {
    // The loudest sample, full scale 1.
    double peak = 0;
    // Of the 10 ms blocks that carry sound, the median share of the left channel's power at the tone's frequency: 1
    // for the tone itself, low for a tone played at the wrong rate or for noise. The median lets a block that a
    // start or a restart cut into pass.
    double toneShare = 0;
    // Of the blocks that carry sound, the median amplitude of each channel (the peak of a sine of that power).
    double leftLevel = 0;
    double rightLevel = 0;
};

// A raw 16-bit stereo recording at 48 kHz.
Recording analyse(const std::string& path, double frequency) {
    constexpr double kSampleRate = 48000;
    // Ten periods of a 1 kHz tone, so the bin sits exactly on it.
    constexpr size_t kBlockFrames = 480;
    constexpr double kSoundFloor = 0.001;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 4;
    Recording result;
    std::vector<double> left(frames);
    std::vector<double> right(frames);
    for (size_t i = 0; i < frames; ++i) {
        int16_t l = 0;
        int16_t r = 0;
        std::memcpy(&l, &bytes[i * 4], 2);
        std::memcpy(&r, &bytes[i * 4 + 2], 2);
        left[i] = l / 32768.0;
        right[i] = r / 32768.0;
        result.peak = std::max({result.peak, std::abs(left[i]), std::abs(right[i])});
    }
    std::vector<double> shares;
    std::vector<double> leftLevels;
    std::vector<double> rightLevels;
    for (size_t start = 0; start + kBlockFrames <= frames; start += kBlockFrames) {
        const std::vector<double> block(left.begin() + static_cast<std::ptrdiff_t>(start),
                                        left.begin() + static_cast<std::ptrdiff_t>(start + kBlockFrames));
        double power = 0;
        double rightPower = 0;
        for (size_t i = start; i < start + kBlockFrames; ++i) {
            power += left[i] * left[i];
            rightPower += right[i] * right[i];
        }
        const double leftRms = std::sqrt(power / kBlockFrames);
        const double rightRms = std::sqrt(rightPower / kBlockFrames);
        if (leftRms > kSoundFloor) {
            shares.push_back(directortest::toneShareOf(block.data(), block.size(), frequency, kSampleRate));
        }
        if (leftRms > kSoundFloor || rightRms > kSoundFloor) {
            leftLevels.push_back(leftRms * std::sqrt(2.0));
            rightLevels.push_back(rightRms * std::sqrt(2.0));
        }
    }
    result.toneShare = median(std::move(shares));
    result.leftLevel = median(std::move(leftLevels));
    result.rightLevel = median(std::move(rightLevels));
    return result;
}

// A client plays the tone into the default output; what reaches the user's sink is recorded from its monitor. Nothing
// when a tool could not be started or the client could not play.
std::optional<Recording> probeTone(DesktopTestServer& server, const std::string& name, double seconds) {
    const std::string tone = server.homeDirectory() + "/" + name + ".wav";
    if (!DesktopTestServer::writeSineWav(tone, 1000, kToneAmplitude, seconds)) {
        return std::nullopt;
    }
    const std::string recorded = server.homeDirectory() + "/" + name + ".raw";
    // A recorder that asks for no latency gets its frames in fragments of up to two seconds (PipeWire's default),
    // and one ended after a short probe would have none.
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

// Short probes until one comes out as the tone at its pitch and, when `level` is given, at that level on both
// channels within `tolerance`; bounded. On a loaded machine the first playthrough may need a capture restart or two
// before it carries sound, and a switch of the effects reaches the sound a moment after the click; a wrong gain never
// settles.
bool probesSettleAt(DesktopTestServer& server, double level = 0, double tolerance = 0) {
    return eventually([&] {
        const std::optional<Recording> heard = probeTone(server, "probe", 0.5);
        const bool tone = heard && heard->peak > 0.01 && heard->toneShare > 0.8;
        return tone && (level == 0 || (std::abs(heard->leftLevel - level) <= tolerance &&
                                       std::abs(heard->rightLevel - level) <= tolerance));
    });
}

// Half a decibel either side covers the 16-bit recording.
double halfDecibelOf(double level) {
    return level * (std::pow(10.0, 0.5 / 20) - 1);
}

// The program's visible main window; empty when there is none.
std::string visibleMainWindow(const ui::test::XvfbDisplay& display) {
    return display.visibleWindow("orvo3d", "Orvo 3D");
}

void clickInWindow(const ui::test::XvfbDisplay& display, const std::string& window, int x, int y) {
    display.run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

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
    const std::optional<Recording> played = probeTone(server, "tone", 3);
    ASSERT_TRUE(played) << "the tone could not be played and recorded\n" << logsOf(server, log);
    const Recording& heard = *played;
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
