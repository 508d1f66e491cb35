// The built program on a private sound server: with the product on, capture allowed and the server's only sink
// (itself a null sink, so a virtual output the user allowed switching away from) as the user's device, the whole
// desktop's sound goes through the program and comes back out on that sink; quitting puts the sink back.

#include "app/core/VersionComparison.h"

#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hal::test::DesktopTestServer;

constexpr const char* kVirtualSink = "orvo3d.OrvoAudio";
// The oldest driver the device manager accepts; an older one keeps system-wide playback off.
constexpr const char* kAcceptedDriverVersion = "1.2.0";
constexpr double kToneAmplitude = 0.25;
// Bounds for the program and the server on a loaded machine; each check ends as soon as it holds.
constexpr int kPollAttempts = 600;

std::filesystem::path builtProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvo3d";
}

std::string builtDriverVersion(const std::filesystem::path& program) {
    const auto info = program.parent_path().parent_path() / "lib/orvo3d/OrvoAudio.driver/Info.plist";
    auto plist = fnd::PropertyList::readFile(info.string());
    if (!plist || !plist->isDictionary()) {
        return {};
    }
    const fnd::Value* version = plist->find("CFBundleShortVersionString");
    return version && version->isString() ? version->stringValue() : std::string();
}

// The user's stored choices, written where the program reads its defaults in the server's home.
void writeDefaults(const DesktopTestServer& server) {
    const std::filesystem::path folder =
        std::filesystem::path(server.homeDirectory()) / "config" / ORVO_APPLICATION_NAME;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist"));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>"
           "<key>kOrvoState</key><true/>"
           "<key>CapturePermissionStatus</key><integer>3</integer>"
           "<key>DriverSwitchAllowed</key><true/>"
           "</dict></plist>\n";
}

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

// Each attempt runs a tool to its end, which is what paces the poll.
bool eventually(const std::function<bool()>& done) {
    for (int attempt = 0; attempt < kPollAttempts; ++attempt) {
        if (done()) {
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
    // Ten periods of a 1 kHz tone, so the bin sits exactly on it.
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

// On a loaded machine the first playthrough may need a capture restart or two before it carries sound; short
// probes until one comes out (bounded), so that the measured tone starts on a path that runs.
bool soundComesThrough(DesktopTestServer& server) {
    const std::string probe = server.homeDirectory() + "/probe.wav";
    if (!DesktopTestServer::writeSineWav(probe, 1000, kToneAmplitude, 0.5)) {
        return false;
    }
    const std::string recorded = server.homeDirectory() + "/probe.raw";
    for (int attempt = 0; attempt < 40; ++attempt) {
        const pid_t recorder = server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor",
                                             "--raw", "--format=s16le", "--rate=48000", "--channels=2"},
                                            recorded);
        const pid_t player = server.spawn({"paplay", probe});
        if (recorder <= 0 || player <= 0) {
            return false;
        }
        server.wait(player, 60);
        server.end(recorder);
        if (analyse(recorded, 1000).peak > 0.01) {
            return true;
        }
    }
    return false;
}

TEST(SystemWideEndToEnd, TheDesktopsSoundGoesThroughTheProgramAndQuittingHandsTheSinkBack) {
    const std::filesystem::path program = builtProgram();
    if (!std::filesystem::exists(program)) {
        GTEST_SKIP() << "orvo3d is not built beside the tests: " << program;
    }
    const std::string driverVersion = builtDriverVersion(program);
    if (driverVersion.empty() || compareVersionStrings(driverVersion, kAcceptedDriverVersion) == 1) {
        GTEST_SKIP() << "the built driver's version \"" << driverVersion << "\" is older than "
                     << kAcceptedDriverVersion << ", which the program requires before it plays system-wide";
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    writeDefaults(server);
    ASSERT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);

    const std::string log = server.homeDirectory() + "/orvo3d.log";
    const pid_t orvo = server.spawn({program.string()}, log);
    ASSERT_GT(orvo, 0);
    auto programLog = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    EXPECT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output\n"
        << programLog();

    EXPECT_TRUE(soundComesThrough(server)) << "nothing played into the default output came out on "
                                           << DesktopTestServer::kOutputSink << "\n"
                                           << programLog();
    // A client plays into the default output; what reaches the user's sink is recorded from its monitor.
    const std::string tone = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(tone, 1000, kToneAmplitude, 3));
    const std::string recorded = server.homeDirectory() + "/recorded.raw";
    const pid_t recorder = server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor",
                                         "--raw", "--format=s16le", "--rate=48000", "--channels=2"},
                                        recorded);
    ASSERT_GT(recorder, 0);
    const pid_t player = server.spawn({"paplay", tone});
    ASSERT_GT(player, 0);
    EXPECT_EQ(server.wait(player, 60), 0);
    server.end(recorder);
    // The null sink's monitor is digital silence unless something plays into it.
    const Recording heard = analyse(recorded, 1000);
    EXPECT_GT(heard.peak, 0.01) << "nothing of the tone came out on " << DesktopTestServer::kOutputSink << "\n"
                                << programLog();

    EXPECT_GT(heard.toneShare, 0.8) << "what came out is not the tone at its pitch";

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << programLog();
    EXPECT_EQ(server.defaultSink(), DesktopTestServer::kOutputSink);
    EXPECT_FALSE(hasSink(server, kVirtualSink)) << "the program left its sink on the server";
}

} // namespace
