// The link with the built OrvoPlayer, from a private copy of the install so that this test's player is its own:
// the player is started through its login item and found after two seconds of the launch clock; an item plays a
// WAV made here, a bad replace keeps the old file, and the player's death gives status 7 and in-process playback.

#include "app/core/OVFilePlayerProcess.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVPlayerProcessService.h"
#include "app/core/OVSettingsSources.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "engine/effects/OrvoGainLift.h"
#include "frameworks/helperlink/HelperLinkNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/Listener.h"
#include "platform/ipc/LoginItem.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;

fs::path buildTree() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

using fnd::test::eventually;

// A short 16-bit stereo tone at 48 kHz.
void writeTone(const std::string& path, double seconds) {
    const uint32_t rate = 48000;
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t bytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<int16_t>(3000 * std::sin(2 * M_PI * 1000 * i / rate));
        u16(static_cast<uint16_t>(sample));
        u16(static_cast<uint16_t>(sample));
    }
}

class StatusLog : public OrvoPlayerDelegate {
public:
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>&) override {
        statuses.push_back(status);
    }
    void playbackDidCompleted() override {}
    std::vector<int64_t> statuses;
};

class PlayerLink : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(buildTree() / "bin" / HelperLinkNames::kPlayerProgram)) {
            GTEST_SKIP() << "OrvoPlayer is not built beside the tests";
        }
        // Nothing the player does may reach the user's own sound server.
        setenv("PULSE_SERVER", ("unix:" + home.path() + "/no-server").c_str(), 1);
        // The player's own install: a copy of the program, the bundle and the plug-ins beside it.
        const fs::path install = fs::path(home.path()) / "install";
        fs::create_directories(install / "bin");
        fs::create_directories(install / "share");
        fs::create_directories(install / "lib");
        program = (install / "bin" / HelperLinkNames::kPlayerProgram).string();
        fs::copy_file(buildTree() / "bin" / HelperLinkNames::kPlayerProgram, program);
        fs::create_directory_symlink(buildTree() / "share/orvo3d", install / "share/orvo3d");
        fs::create_directory_symlink(buildTree() / "lib/orvo3d", install / "lib/orvo3d");

        OVPlayerProcessService::Options options;
        options.playerProgram = program;
        options.loginItemIdentifier = "com.lumentide.OrvoPlayer.test";
        // A loaded machine can hold a healthy player's answer past the product's two seconds; the time-out itself
        // has its own test below.
        options.requestTimeout = 60.0;
        service = std::make_shared<OVPlayerProcessService>(options);
        folder = ipc::Listener::productFolder().value();
        playerName = HelperLinkNames::playerConnectionName(HelperLinkNames::bundleVersion(*fnd::Bundle::main()));
    }

    void TearDown() override {
        unsetenv("PULSE_SERVER");
        if (service) {
            service->applicationWillTerminate({});
        }
        for (const pid_t pid : ipc::LoginItem::runningProcesses(program)) {
            ::kill(pid, SIGKILL);
        }
    }

    // Launches, waits for the player's name and lets the two seconds pass on the launch clock.
    void link() {
        fnd::ScopedManualClock clock;
        bool continued = false;
        service->applicationDidFinishLaunching({}, [&] { continued = true; });
        EXPECT_TRUE(service->isServingOwnerName());
        EXPECT_TRUE(ipc::LoginItem::isEnabled("com.lumentide.OrvoPlayer.test"));
        const std::string socket = ipc::Listener::socketPath(folder, playerName).value();
        ASSERT_TRUE(eventually([&] { return fs::exists(socket); })) << "the player never registered its name";
        EXPECT_FALSE(continued) << "the launch chain waits for the lookup";
        clock->advance(OVPlayerProcessService::kLaunchDelay);
        EXPECT_TRUE(continued);
    }

    core::test::CoreTestHome home;
    std::string program;
    std::string folder;
    std::string playerName;
    std::shared_ptr<OVPlayerProcessService> service;
};

TEST_F(PlayerLink, PlaysThroughThePlayerAndFallsBackInProcessWhenItDies) {
    link();
    ASSERT_TRUE(service->isDaemonConnected());
    ASSERT_NE(service->playerHandle(), nullptr);

    const std::string tone = home.path() + "/tone.wav";
    writeTone(tone, 0.5);
    auto player = service->makeFilePlayer(tone, false);
    ASSERT_NE(player, nullptr);
    auto log = std::make_shared<StatusLog>();
    player->setDelegate(log);

    auto gain = std::make_shared<OrvoGainLift>();
    gain->setValueForParameter(2.0f, 0);
    std::optional<int32_t> prepared;
    player->prepareWithEffects({gain}, [&](int32_t status) { prepared = status; });
    ASSERT_TRUE(eventually([&] { return prepared.has_value(); }));
    // Without a sound server there is no device to play on: the player says its preparation failed. The requests
    // still go and come back.
    EXPECT_NE(*prepared, 0);
    EXPECT_FALSE(player->isPrepared());
    ASSERT_TRUE(eventually([&] { return !log->statuses.empty() && log->statuses.back() == kOrvoPlayerStatusFailed; }));
    player->play();
    player->pause();
    EXPECT_FALSE(player->isLinkLost());

    // A file that cannot be opened: a non-zero answer, status 7, and the item keeps its file.
    std::optional<int32_t> replaced;
    player->replacePlayerWithURL(fnd::Url::fileURLWithPath(home.path() + "/missing.wav"),
                                 [&](int32_t status) { replaced = status; });
    ASSERT_TRUE(eventually([&] { return replaced.has_value(); }));
    EXPECT_NE(*replaced, 0);
    ASSERT_TRUE(eventually([&] { return log->statuses.back() == kOrvoPlayerStatusFailed; }));
    EXPECT_EQ(player->playerURL(), fnd::Url::fileURLWithPath(tone));
    EXPECT_FALSE(player->isLinkLost());

    // A request the player refuses is answered at once, and the link stands.
    std::optional<int32_t> refused;
    player->replacePlayerWithURL(*fnd::Url::parse("https://example.invalid/a.wav"),
                                 [&](int32_t status) { refused = status; });
    ASSERT_TRUE(eventually([&] { return refused.has_value(); }));
    EXPECT_EQ(*refused, OVFilePlayerProcess::kRefusedStatus);
    EXPECT_FALSE(player->isLinkLost());
    EXPECT_EQ(player->playerURL(), fnd::Url::fileURLWithPath(tone));

    // The player dies: the item reports 7, later requests go nowhere, and new items play in-process.
    const size_t heard = log->statuses.size();
    const auto running = ipc::LoginItem::runningProcesses(program);
    ASSERT_EQ(running.size(), 1u);
    ASSERT_EQ(::kill(running.front(), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return service->playerHandle() == nullptr; }));
    ASSERT_TRUE(eventually([&] { return log->statuses.size() > heard; }));
    EXPECT_EQ(log->statuses.back(), kOrvoPlayerStatusFailed);
    EXPECT_TRUE(player->isLinkLost());
    player->play();
    EXPECT_EQ(service->makeFilePlayer(tone, false), nullptr);

    service->applicationWillTerminate({});
    EXPECT_FALSE(ipc::LoginItem::isEnabled("com.lumentide.OrvoPlayer.test"));
}

TEST_F(PlayerLink, APlayerThatDoesNotAnswerInTimeCountsAsDead) {
    link();
    ASSERT_NE(service->playerHandle(), nullptr);
    auto player = service->makeFilePlayer(home.path() + "/any.wav", false);
    ASSERT_NE(player, nullptr);
    auto log = std::make_shared<StatusLog>();
    player->setDelegate(log);

    // A stopped player takes requests into its socket and never answers.
    const auto running = ipc::LoginItem::runningProcesses(program);
    ASSERT_EQ(running.size(), 1u);
    ASSERT_EQ(::kill(running.front(), SIGSTOP), 0);
    player->setRequestTimeout(0.2);
    player->play();
    EXPECT_TRUE(player->isLinkLost());
    ASSERT_TRUE(eventually([&] { return service->playerHandle() == nullptr; }));
    ASSERT_TRUE(eventually([&] { return !log->statuses.empty(); }));
    EXPECT_EQ(log->statuses, std::vector<int64_t>{kOrvoPlayerStatusFailed});
    ::kill(running.front(), SIGKILL);
}

TEST_F(PlayerLink, APlayerNotFoundAfterTwoSecondsIsNotUsedAndTheItemGoesOff) {
    // A player that cannot start: the chain goes on without it.
    fs::remove(program);
    std::ofstream(program) << "not a program";
    fs::permissions(program, fs::perms::owner_all);
    fnd::ScopedManualClock clock;
    bool continued = false;
    service->applicationDidFinishLaunching({}, [&] { continued = true; });
    clock->advance(OVPlayerProcessService::kLaunchDelay);
    EXPECT_TRUE(continued);
    EXPECT_FALSE(service->isDaemonConnected());
    EXPECT_EQ(service->playerHandle(), nullptr);
    EXPECT_EQ(service->makeFilePlayer("/music/a.wav", false), nullptr);
    service->applicationWillTerminate({});
    EXPECT_FALSE(ipc::LoginItem::isEnabled("com.lumentide.OrvoPlayer.test"));
}

// The link joins the launch chain with tap playthrough in use, on the platform version the build configures.
TEST(OVPlayerProcessServiceGate, TheInstalledServiceTakesItsPlaceOnlyWithTapPlaythrough) {
    core::test::CoreTestHome home;
    OVSettingsSources::install();
    OVPlayerProcessService::install();
    for (const bool inUse : {true, false}) {
        fnd::UserDefaults::standardUserDefaults()->setBool("ShouldUseTapPlaythrough", inUse);
        AppDelegate delegate;
        size_t found = 0;
        for (const auto& service : delegate.serviceList()) {
            if (service->serviceName() == OVPlayerProcessService::kServiceName) {
                ++found;
                EXPECT_EQ(service, OVPlayerProcessService::sharedPlayerProcessService());
            }
        }
        EXPECT_EQ(found, inUse ? 1u : 0u);
    }
}

} // namespace
