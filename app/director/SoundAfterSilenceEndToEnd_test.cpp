// The built program on a private sound server: after a silence long enough for the program to stop processing and
// wait for sound, the first short sound an application plays comes out whole and at the level sound came out at
// before the silence.

#include "app/director/testsupport/ToneOnDesktopServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace directortest;

// The silence the fault was seen after: past the engine's silence tolerance (10 s), with room for the program to
// stop processing and settle into waiting.
constexpr auto kSilence = std::chrono::seconds(16);
// The added latency the playthrough may cost (30 ms), and a block either side where the tone's ends fall.
constexpr double kLatencyBudget = 0.030 + 2 * kBlockSeconds;
// What the program says once it stopped processing for the silence.
constexpr const char* kWaitingForSound = "waits for sound";
constexpr double kBoost = 2.0;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

TEST(SoundAfterSilenceEndToEnd, TheFirstShortSoundAfterALongSilenceComesOutWholeAtItsLevel) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    writeDefaults(server);
    // The booster alone, so that the tone comes out at one steady level.
    ASSERT_TRUE(writeSettingsStore(server, boostOnlyProfiles(kBoost)));

    const std::string log = server.homeDirectory() + "/orvo3d.log";
    const pid_t orvo = launchProgram(server, program, log);
    ASSERT_GT(orvo, 0);
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output\n"
        << logsOf(server, log);
    // On a loaded machine the first playthrough may restart its capture before it carries sound.
    ASSERT_TRUE(eventually([&] {
        const auto probe = playAndRecordTone(server, "probe", 0.5);
        return probe && hear(*probe).seconds > 0.25;
    })) << "nothing played into the default output came out\n"
        << logsOf(server, log);

    // The level a tone comes out at while the program processes.
    const std::optional<std::vector<Block>> before = playAndRecordTone(server, "before", 1.0);
    ASSERT_TRUE(before) << "the tone could not be played and recorded\n" << logsOf(server, log);
    const Heard reference = hear(*before);
    ASSERT_GT(reference.level, 0.01) << "the tone before the silence did not come out\n" << logsOf(server, log);

    const auto silenceStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually(
        [&] {
            return std::chrono::steady_clock::now() - silenceStart >= kSilence &&
                   readText(log).find(kWaitingForSound) != std::string::npos;
        },
        std::chrono::milliseconds(100)))
        << "the program never stopped processing during the silence\n"
        << logsOf(server, log);

    const std::optional<std::vector<Block>> after = playAndRecordTone(server, "after", 1.0);
    ASSERT_TRUE(after) << "the tone could not be played and recorded\n" << logsOf(server, log);
    // At its level: within a decibel of the tone before the silence, for as long as that one was heard.
    const Heard atLevel = hear(*after, reference.level * std::pow(10.0, -1.0 / 20));
    const Heard any = hear(*after);
    EXPECT_GE(atLevel.seconds, reference.seconds - kLatencyBudget)
        << "of the 1 s tone after the silence " << atLevel.seconds << " s came out at its level (" << any.seconds
        << " s at all, peak " << any.peak << ", median level " << any.level << " against " << reference.level
        << " before the silence, heard for " << reference.seconds << " s)\n"
        << logsOf(server, log);
    EXPECT_NEAR(decibels(any.level / reference.level), 0.0, 1.0);

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << logsOf(server, log);
}

} // namespace
