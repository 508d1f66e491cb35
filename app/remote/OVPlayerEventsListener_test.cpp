/*
 * Drives the listener through fake players, a manual clock, a recording remote and a permission
 * object whose answers the tests set. Commands, alerts and forgotten answers land in one shared
 * log in the order they happen, while state packets land in the remote. Permission answers arrive
 * through the main run loop, so a test issues a command, settles the loop and only then reads the
 * log. Fake players exist only once the listener has started, because starting it is what asks the
 * fixture to create them.
 */
#include "app/remote/OVPlayerEventsListener.h"

#include "app/effects/testsupport/RecordingRemote.h"
#include "app/remote/OVPlayerBase.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/system/AutomationPermission.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Status = sys::AutomationPermission::Status;
using Strings = std::vector<std::string>;

// An outside player whose state the test sets; its commands are written down.
class FakePlayer : public OVPlayerBase {
public:
    // Keeps only a reference to the log, so the log has to outlive the player. The own flag
    // decides three answers together: which operations exist, whether the player counts as the
    // program's own, and whether there is a target to ask permission for.
    FakePlayer(std::string identifier, Strings& log, bool own)
        : OVPlayerBase(std::move(identifier)), log_(log), own_(own) {}

    bool isActive() const override { return running; }
    void activate() override { log_.push_back("activate " + identifier()); }
    std::string trackTitle() const override { return running ? title : ""; }
    bool isPlaying() const override { return running && playing; }
    bool isInstalled() const override { return installed; }
    // An outside player lacks fast-forward, which lets a test tell a command dropped for want of
    // the operation from one that was carried out.
    bool hasOperation(Operation operation) const override { return own_ || operation != Operation::fastforward; }
    void togglePlayer() override { log_.push_back("toggle " + identifier()); }
    void gotoNextTrack() override { log_.push_back("next " + identifier()); }
    void gotoPreviousTrack() override { log_.push_back("previous " + identifier()); }
    void fastforward() override { log_.push_back("forward " + identifier()); }
    void rewind() override { log_.push_back("rewind " + identifier()); }
    void endRateChange() override { log_.push_back("end rate " + identifier()); }
    bool isOwnPlayer() const override { return own_; }
    // No target means there is nobody to ask about. The second field is the name that later shows
    // up in the alert, so the log can prove that the name and not the identifier was passed on.
    std::optional<AutomationTarget> automationTarget() const override {
        if (own_) {
            return std::nullopt;
        }
        return AutomationTarget{identifier(), "Name of " + identifier()};
    }

    bool running = false;
    bool playing = false;
    bool installed = false;
    std::string title;

private:
    Strings& log_;
    bool own_;
};

class OVPlayerEventsListenerTest : public testing::Test {
protected:
    void SetUp() override {
        OVRemoteServices services;
        // Notes the identifier before deciding, so requests that end without an adapter are
        // counted too: five requests, four players.
        services.createPlayer = [this](const std::string& identifier) -> std::shared_ptr<OVPlayerBase> {
            created.push_back(identifier);
            if (identifier == "com.apple.iTunes") {
                return nullptr; // as for a player this build cannot drive
            }
            auto player = std::make_shared<FakePlayer>(identifier, log,
                                                       identifier == OVPlayerEventsListener::kOrvoPlayerIdentifier);
            players.push_back(player);
            return player;
        };
        // The spelled-out reference return type hands over the fixture's own object, so a status
        // set in the middle of a test is what the listener sees next.
        services.automationPermission = [this]() -> sys::AutomationPermission& { return permission; };
        // The returned flag plays the user's button. It is read when the alert shows, so a test
        // can change it after the listener was built.
        services.showPermissionDeniedAlert = [this](const std::string& name) {
            log.push_back("alert " + name);
            return askAgain;
        };
        // Only writes to the log and leaves the stored permission as it is, so a changed status
        // after a refusal does not come from this hook.
        services.forgetAutomationAnswer = [this](const std::string& id) { log.push_back("forget " + id); };
        // The listener derives from enable_shared_from_this, so it has to be owned by a
        // shared_ptr.
        listener = std::make_shared<OVPlayerEventsListener>(services);
    }
    // Runs after the first and second tests have already stopped the listener, so stopping twice
    // must do no harm.
    void TearDown() override { listener->stopListening(); }

    // Works only after the listener has started, and throws for the music application, which never
    // gets a fake. Throwing makes a mistyped identifier fail the test at once.
    FakePlayer& player(const std::string& identifier) {
        for (const auto& p : players) {
            if (p->identifier() == identifier) {
                return *p;
            }
        }
        throw std::runtime_error("no player " + identifier);
    }
    // Lets the main queue deliver the permission answers.
    static void settle() {
        // Several turns leave room for work that one turn queues for the next. The clock stands
        // still meanwhile, so settling does not itself make a second pass.
        for (int i = 0; i < 5; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // Empties the log as it reads it, so each expectation covers only what happened since the
    // previous take.
    Strings takeLog() { return std::exchange(log, {}); }

    // Members are destroyed in reverse order, so the listener goes first while the clock, the
    // permission object and the log it reaches through its services still exist.
    fnd::ScopedManualClock clock;
    effectstest::RecordingRemote remote;
    sys::AutomationPermission permission;
    Strings created;
    Strings log;
    bool askAgain = false;
    std::vector<std::shared_ptr<FakePlayer>> players;
    std::shared_ptr<OVPlayerEventsListener> listener;
};

TEST_F(OVPlayerEventsListenerTest, TheKnownPlayersAreListedInOrderAndTheirStatesGoOutEverySecond) {
    listener->startListenining();
    EXPECT_EQ(created, (Strings{"com.apple.QuickTimePlayerX", "org.videolan.vlc", "com.apple.iTunes",
                                "com.spotify.client", "com.lumentide.Orvo3DPlayer"}));
    ASSERT_EQ(listener->playerList().size(), 4u) << "a player without an adapter is left out";
    ASSERT_TRUE(listener->informationTimer());
    EXPECT_DOUBLE_EQ(listener->informationTimer()->tolerance(), 2.0);

    FakePlayer& vlc = player("org.videolan.vlc");
    vlc.running = vlc.playing = vlc.installed = true;
    vlc.title = "Song";

    // No time has passed yet, so this turn shows that starting the timer does not send a packet
    // immediately.
    fnd::RunLoop::main().runOnce();
    EXPECT_TRUE(remote.packets().empty()) << "the first packet goes one second after the connection";
    clock->advance(1.0);
    fnd::RunLoop::main().runOnce();
    ASSERT_EQ(remote.packets().size(), 1u);
    EXPECT_EQ(remote.packets()[0].packetType, 18);
    const fnd::Value states = remote.context(0);
    ASSERT_TRUE(states.isArray());
    ASSERT_EQ(states.asArray()->size(), 4u);
    // Index 1 is VLC, second in list order. Comparing the whole dictionary also catches an extra
    // or missing key.
    EXPECT_EQ(states[1], (fnd::Value{{"PlayerIdentifier", "org.videolan.vlc"},
                                     {"IsPlaying", true},
                                     {"TrackTitle", "Song"},
                                     {"IsInstalled", true}}));
    EXPECT_EQ(states[0]["TrackTitle"], fnd::Value("")) << "a player that does not run has no title";

    clock->advance(1.0);
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(remote.packets().size(), 2u);
    EXPECT_TRUE(log.empty()) << "asking for states starts or raises no player";

    listener->stopListening();
    // Three seconds would be enough for further packets if the timer still ran; the count staying
    // at 2 proves it stopped.
    clock->advance(3.0);
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(remote.packets().size(), 2u);
    EXPECT_TRUE(listener->playerList().empty());
}

TEST_F(OVPlayerEventsListenerTest, CommandsWaitForThePermissionAndRaiseOnlyARunningPlayer) {
    listener->startListenining();
    listener->togglePlayer();
    settle();
    EXPECT_TRUE(takeLog().empty()) << "no player chosen: nothing happens";

    permission.setStatus("com.spotify.client", Status::Authorized);
    listener->changeActivePlayerTo("com.spotify.client");
    listener->togglePlayer();
    // Looks at the log without taking it, so the check before settling disturbs nothing.
    EXPECT_TRUE(log.empty()) << "the answer comes later, on the main queue";
    settle();
    EXPECT_EQ(takeLog(), Strings{"toggle com.spotify.client"}) << "a player that does not run is not started";

    player("com.spotify.client").running = true;
    // Four commands are queued before the loop turns, and their answers must come back in the same
    // order.
    listener->gotoNextTrack();
    listener->gotoPreviousTrack();
    listener->fastforward(); // the adapter has no such operation
    listener->rewind();
    settle();
    // Seven entries from four commands: three give a raise and the command, while fast-forward
    // gives a raise alone. Raising therefore happens before the operation is looked up.
    EXPECT_EQ(takeLog(),
              (Strings{"activate com.spotify.client", "next com.spotify.client", "activate com.spotify.client",
                       "previous com.spotify.client", "activate com.spotify.client", "activate com.spotify.client",
                       "rewind com.spotify.client"}));
    listener->rateChangeDidEnded();
    // Read without settling, so the end of a rate change must have run directly inside the call.
    // No raise precedes it, although the player is running.
    EXPECT_EQ(takeLog(), Strings{"end rate com.spotify.client"}) << "no permission needed to end a rate change";

    // The own player needs no permission and is never raised.
    listener->changeActivePlayerTo(OVPlayerEventsListener::kOrvoPlayerIdentifier);
    listener->togglePlayer();
    listener->fastforward();
    settle();
    EXPECT_EQ(takeLog(), (Strings{"toggle com.lumentide.Orvo3DPlayer", "forward com.lumentide.Orvo3DPlayer"}));

    // A command that arrives after the connection ended goes nowhere.
    listener->changeActivePlayerTo("com.spotify.client");
    listener->togglePlayer();
    // Stopping comes between the command and its answer. Spotify is running and authorized, so a
    // late answer that still found it would leave a raise and a toggle in the log.
    listener->stopListening();
    settle();
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(OVPlayerEventsListenerTest, ARefusalShowsOneAlertPerPlayerInThirtySeconds) {
    listener->startListenining();
    player("com.spotify.client").running = true;
    permission.setStatus("com.spotify.client", Status::Denied);
    listener->changeActivePlayerTo("com.spotify.client");

    listener->togglePlayer();
    // Both refusals fall at the same clock time and yield one alert. The missing toggle and raise
    // entries show that a refusal also keeps a running player from being brought forward.
    listener->togglePlayer();
    settle();
    EXPECT_EQ(takeLog(), Strings{"alert Name of com.spotify.client"}) << "the player is left alone";

    // 29 seconds after the first alert is still inside the 30 second limit.
    clock->advance(29.0);
    listener->togglePlayer();
    settle();
    EXPECT_TRUE(takeLog().empty());

    // Another player has its own allowance.
    permission.setStatus("org.videolan.vlc", Status::Denied);
    listener->changeActivePlayerTo("org.videolan.vlc");
    listener->gotoNextTrack();
    settle();
    EXPECT_EQ(takeLog(), Strings{"alert Name of org.videolan.vlc"});

    // After the quiet time the alert comes back; its first button lets the user decide again.
    clock->advance(1.5);
    // The clock now stands at 29 + 1.5 = 30.5 seconds after the first alert. The refusal at 29
    // seconds showed nothing and did not restart the quiet time, or this one would be silent too.
    listener->changeActivePlayerTo("com.spotify.client");
    askAgain = true;
    listener->togglePlayer();
    settle();
    EXPECT_EQ(takeLog(), (Strings{"alert Name of com.spotify.client", "forget com.spotify.client"}));
    EXPECT_EQ(permission.status("com.spotify.client"), Status::NotDetermined);

    // Without a stored answer and nobody to ask, the command is refused too (the alert waits its quiet time).
    listener->togglePlayer();
    settle();
    EXPECT_TRUE(takeLog().empty());
}

} // namespace
