/*
 * Drives the player through its prevent-sleep option, playback start and stop, sleep and
 * destruction, and counts the inhibitors a fake logind sees. The fixture replaces the player of
 * the base fixture with one whose keepAwake link takes inhibitors over a private bus. An inhibitor
 * is expected while the option is on and virtual-device playback runs, and it must go as soon as
 * one of the two ends. Taking is checked at once, while letting go is polled with a time limit.
 */
#include "app/director/OVSystemPlayer.h"

#include "app/director/testsupport/SystemPlayerFixture.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/SleepInhibitor.h"
#include "platform/system/WorkspaceNotifications.h"
#include "platform/system/testsupport/FakeLogind.h"

#include <gtest/gtest.h>

namespace {

using namespace directortest;
using devicestest::SimulatedDevices;

// Prevent sleep against logind on a private bus: the player's inhibitor is the real one, only logind is fake.
class SystemPlayerKeepAwakeTest : public SystemPlayerTest {
protected:
    void SetUp() override {
        SystemPlayerTest::SetUp();
        // GTEST_SKIP returns from SetUp and the test body is not run, so logind and player need no
        // null checks in the tests.
        if (!bus.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        // The fake must be ready before a player exists, because the player connects to the same
        // bus address when it takes an inhibitor.
        logind = std::make_unique<sys::test::FakeLogind>(bus.address());
        ASSERT_TRUE(logind->ready());
        player = makePlayerKeepingAwake();
    }
    std::shared_ptr<OVSystemPlayer> makePlayerKeepingAwake() {
        OVSystemPlayer::Links links;
        links.director = &director;
        links.helper = helper;
        links.sessions = sessions;
        links.makeEngine = engines.factory();
        // A local copy lets the lambda below capture the log by value instead of capturing the
        // fixture.
        auto log = silenceLog;
        links.makeSilentObserver = [log](hal::ObjectID) { return std::make_unique<RecordingSilentObserver>(log); };
        const std::string address = bus.address();
        // A failed take becomes null, so a test would see it as held() staying 0.
        links.keepAwake = [address]() -> std::unique_ptr<sys::SleepInhibitor> {
            auto taken = sys::SleepInhibitor::take({address});
            return taken ? std::move(taken.value()) : nullptr;
        };
        return OVSystemPlayer::create(manager, links);
    }
    // Settling lets the player react to the changed option before the caller counts inhibitors.
    void setPreventSleep(bool on) {
        OVDefaults::sharedDefaults()->setEnablePreventSleep(on);
        SimulatedDevices::settle();
    }
    int held() { return logind->heldInhibitors("idle:sleep", "block"); }
    // Counts block inhibitors whatever they block, whereas held() matches "idle:sleep" exactly; a
    // second one of another kind would show up here.
    int taken() {
        int count = 0;
        for (const auto& inhibitor : logind->inhibitors()) {
            count += inhibitor.mode == "block";
        }
        return count;
    }

    // Declared before logind so that it is destroyed after it: the fake loses its bus last.
    fnd::test::PrivateSessionBus bus;
    std::unique_ptr<sys::test::FakeLogind> logind;
};

TEST_F(SystemPlayerKeepAwakeTest, OneBlockInhibitorWhileTheOptionAndPlaybackRun) {
    setPreventSleep(true);
    EXPECT_EQ(taken(), 0) << "nothing plays yet";

    startPlaying();
    EXPECT_EQ(held(), 1);
    EXPECT_TRUE(player->keepsComputerAwake());
    // Restarts and repeated posts of the option keep the one inhibitor.
    player->startPlaythrough();
    setPreventSleep(true);
    SimulatedDevices::settle();
    EXPECT_EQ(taken(), 1);

    setPreventSleep(false);
    // The fake logind learns of a closed inhibitor on its own thread: wait for it, boundedly.
    EXPECT_TRUE(fnd::test::eventually([&] { return held() == 0; }, 10)) << "the option ends: let go";
    EXPECT_FALSE(player->keepsComputerAwake());
    // Playback was not restarted in between, so turning the option on must by itself take a new
    // inhibitor.
    setPreventSleep(true);
    EXPECT_EQ(held(), 1) << "on again while playback runs";

    player->stopPlaythrough();
    EXPECT_TRUE(fnd::test::eventually([&] { return held() == 0; }, 10)) << "playback ends: let go";
    setPreventSleep(true);
    EXPECT_EQ(held(), 0) << "the option alone keeps nothing";
    EXPECT_EQ(logind->inhibitorsTaken(), 0) << "no delay inhibitor from the player";
}

TEST_F(SystemPlayerKeepAwakeTest, EndingSystemWidePlaybackSleepOrThePlayerLetsGo) {
    enum class End { systemWidePlayback, sleep, player };
    for (const End end : {End::systemWidePlayback, End::sleep, End::player}) {
        SCOPED_TRACE(static_cast<int>(end));
        if (!player) {
            player = makePlayerKeepingAwake();
        }
        // The first two ends leave the player in place, so the next round also shows that the same
        // player takes an inhibitor again after letting one go.
        setPreventSleep(true);
        startPlaying();
        ASSERT_EQ(held(), 1);
        switch (end) {
        case End::systemWidePlayback:
            player->endSystemwidePlayback();
            break;
        case End::sleep:
            // Reaches the player through its own workspace observer, whose handler stops
            // playthrough.
            fnd::NotificationCenter::workspaceCenter().post(sys::kWorkspaceWillSleepNotification);
            break;
        case End::player:
            // The fixture's reference must be the last one; the player's workspace observers hold
            // it weakly and do not keep it alive.
            player.reset();
            break;
        }
        SimulatedDevices::settle();
        // The fake logind learns of the closed inhibitor on its own thread.
        EXPECT_TRUE(fnd::test::eventually([&] { return held() == 0; }, 10));
    }

    // Tap capture never keeps the computer awake: prevent sleep belongs to the virtual device's playback.
    player = makePlayerKeepingAwake();
    // Stored before playback starts. The option is still on from the last round, so an empty count
    // comes from tap capture and not from the option.
    store(OVSystemPlayer::kShouldUseTapPlaythrough, fnd::Value(true));
    startPlaying();
    EXPECT_EQ(held(), 0);
}

} // namespace
