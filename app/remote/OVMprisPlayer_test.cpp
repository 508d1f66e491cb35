/*
 * Tests the VLC and Spotify adapters against fake players on a private bus. Both adapters read one
 * shared sys::MediaPlayers, which follows the players on that bus, and the fakes record the calls
 * that reach them. A test runs a fake, waits until the shared object lists it, then reads the
 * adapter or sends a command and compares the record. Desktop entries come from a temporary
 * folder, so what is installed on the machine has no say.
 */
#include "app/remote/OVMprisPlayer.h"

#include "app/remote/OVSpotifyPlayer.h"
#include "app/remote/OVVlcPlayer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/FakeMprisPlayer.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using sys::test::FakeMprisPlayer;
using sys::test::pumpMainUntil;
using Calls = std::vector<std::string>;

// VLC and Spotify over the desktop's media players on a private bus, with fake players standing in for them and an
// applications folder of the test's own.
class MprisPlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        tree_.makeFolder("/applications");
        sys::MediaPlayers::Options options;
        options.sessionBusAddress = bus_.address();
        // The search is limited to the test's folder, which starts out empty, so both players
        // count as not installed until install() writes an entry.
        options.installed = sys::InstalledApplications({tree_.path("/applications")});
        // The fakes run inside the test's process.
        options.ownProcess = 0;
        auto started = sys::MediaPlayers::start(std::move(options));
        ASSERT_TRUE(started) << started.error().localizedDescription();
        players_ = std::shared_ptr<sys::MediaPlayers>(std::move(*started));
        vlc_ = std::make_unique<OVVlcPlayer>("org.videolan.vlc", players_);
        spotify_ = std::make_unique<OVSpotifyPlayer>("com.spotify.client", players_);
    }

    // Returns once players_ lists the fake, so a caller may check an adapter straight away. The
    // caller owns the fake, and destroying it makes the player disappear from the bus. EXPECT is
    // used because ASSERT cannot leave a function that returns a value.
    std::unique_ptr<FakeMprisPlayer> runPlayer(const std::string& name, FakeMprisPlayer::Script script = {}) {
        auto fake = std::make_unique<FakeMprisPlayer>(bus_.address(), name, std::move(script));
        EXPECT_TRUE(fake->ready());
        EXPECT_TRUE(pumpMainUntil([&] { return players_->player(fake->busName()).has_value(); }));
        return fake;
    }

    // An installed entry that would leave a mark if anything started it.
    void install(const std::string& desktopId) {
        tree_.write("/applications/" + desktopId + ".desktop",
                    "[Desktop Entry]\nType=Application\nName=" + desktopId + "\nExec=touch " + launchMark() + "\n");
    }
    // The file that the entry's Exec line would create. Its absence is the proof that no entry was
    // launched.
    std::string launchMark() const { return tree_.path("/launched"); }

    // Gives unwanted effects a chance to happen before a test checks that they did not; there is
    // no condition to wait for in that case. Twenty turns of the loop is a bound, not a guarantee.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    // The order matters at the end: the adapters go first, then the shared players, then the
    // folder and the bus beneath them.
    fnd::test::PrivateSessionBus bus_;
    sys::test::FixtureTree tree_{"orvo-remote-players"};
    std::shared_ptr<sys::MediaPlayers> players_;
    std::unique_ptr<OVVlcPlayer> vlc_;
    std::unique_ptr<OVSpotifyPlayer> spotify_;
};

TEST_F(MprisPlayersTest, StateComesFromTheRunningPlayersCacheAndInstalledFromTheDesktopEntries) {
    FakeMprisPlayer::Script playing;
    playing.playbackStatus = "Playing";
    playing.title = "Blue in Green";
    auto vlc = runPlayer("vlc", playing);

    // No entry for VLC has been written, so the installed flag checked below rests on the running
    // player alone.
    const fnd::Value vlcState = vlc_->playerState();
    EXPECT_EQ(vlcState[OVPlayerBase::kPlayerIdentifierKey].stringValue(), "org.videolan.vlc");
    EXPECT_TRUE(vlcState[OVPlayerBase::kIsPlayingKey].boolValue());
    EXPECT_EQ(vlcState[OVPlayerBase::kTrackTitleKey].stringValue(), "Blue in Green");
    // Running tells it is there, whatever the entries say.
    EXPECT_TRUE(vlcState[OVPlayerBase::kIsInstalledKey].boolValue());
    EXPECT_TRUE(vlc_->isActive());

    // Comparing the whole value also proves that a player that is not running still reports the
    // four keys, with false and "" instead of gaps.
    EXPECT_EQ(spotify_->playerState(), fnd::Value({{OVPlayerBase::kPlayerIdentifierKey, "com.spotify.client"},
                                                   {OVPlayerBase::kIsPlayingKey, false},
                                                   {OVPlayerBase::kTrackTitleKey, ""},
                                                   {OVPlayerBase::kIsInstalledKey, false}}));
    // The entry's name has a capital C where the adapter's identifier has a small one, and it must
    // still be found. It is written after a first answer of false, so that answer must not stick.
    install("com.spotify.Client");
    EXPECT_TRUE(spotify_->isInstalled());
    EXPECT_FALSE(spotify_->isActive());

    vlc->update([](FakeMprisPlayer::Script& s) { s.playbackStatus = "Paused"; });
    ASSERT_TRUE(pumpMainUntil([&] { return !vlc_->isPlaying(); }));
    // Dropping the fake stands for quitting the player. Its title goes with it, and with no
    // desktop entry to fall back on VLC is no longer installed.
    vlc.reset();
    ASSERT_TRUE(pumpMainUntil([&] { return !vlc_->isActive(); }));
    EXPECT_EQ(vlc_->trackTitle(), "");
    EXPECT_FALSE(vlc_->isInstalled());
}

// Checks the exact calls and their order. VLC gets Raise before PlayPause, while Spotify is
// toggled without being raised.
TEST_F(MprisPlayersTest, CommandsReachTheRunningPlayer) {
    auto vlc = runPlayer("vlc");
    auto spotify = runPlayer("spotify");
    struct Case {
        const char* name;
        std::function<void()> command;
        FakeMprisPlayer* fake;
        Calls expected;
    };
    const Case cases[] = {
        {"VLC comes forward to toggle", [&] { vlc_->togglePlayer(); }, vlc.get(), {"Raise", "PlayPause"}},
        {"VLC next", [&] { vlc_->gotoNextTrack(); }, vlc.get(), {"Next"}},
        {"VLC previous", [&] { vlc_->gotoPreviousTrack(); }, vlc.get(), {"Previous"}},
        {"Spotify toggles where it is", [&] { spotify_->togglePlayer(); }, spotify.get(), {"PlayPause"}},
        {"Spotify next", [&] { spotify_->gotoNextTrack(); }, spotify.get(), {"Next"}},
        {"Spotify previous", [&] { spotify_->gotoPreviousTrack(); }, spotify.get(), {"Previous"}},
        {"activate raises", [&] { spotify_->activate(); }, spotify.get(), {"Raise"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fake's record grows from case to case, so just the part added by this command is
        // compared. By "VLC previous" the record already holds Raise, PlayPause and Next: before
        // is 3, and the comparison starts at the fourth call.
        const size_t before = c.fake->calls().size();
        c.command();
        ASSERT_TRUE(pumpMainUntil([&] { return c.fake->calls().size() >= before + c.expected.size(); }));
        const Calls all = c.fake->calls();
        EXPECT_EQ(Calls(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.expected);
    }
    // The events listener asks hasOperation before it sends one of these, so false here keeps them
    // from both players.
    for (auto operation : {OVPlayerBase::Operation::fastforward, OVPlayerBase::Operation::rewind,
                           OVPlayerBase::Operation::endRateChange}) {
        EXPECT_FALSE(vlc_->hasOperation(operation));
        EXPECT_FALSE(spotify_->hasOperation(operation));
    }
}

TEST_F(MprisPlayersTest, NothingStartsAPlayerThatIsNotRunningAndAnEmptyVlcIsNotToggled) {
    install("vlc");
    install("spotify");
    // The casts give the braced list a single element type, which the range loop needs. Going
    // through the common base puts both adapters to the same calls.
    for (OVMprisPlayer* player :
         {static_cast<OVMprisPlayer*>(vlc_.get()), static_cast<OVMprisPlayer*>(spotify_.get())}) {
        EXPECT_TRUE(player->isInstalled());
        player->activate();
        player->togglePlayer();
        player->gotoNextTrack();
        player->gotoPreviousTrack();
        (void)player->playerState();
    }
    // A launch would take a moment to leave its mark, so the loop runs before the file is looked
    // for.
    settle();
    EXPECT_FALSE(std::filesystem::exists(launchMark()));

    // A running VLC with nothing loaded cannot play: nothing is sent, and it is not brought forward either.
    FakeMprisPlayer::Script empty;
    empty.canPlay = false;
    auto vlc = runPlayer("vlc", empty);
    // Next serves as a marker after the toggle. Had the toggle sent Raise or PlayPause, it would
    // stand before Next in the record, so a record of exactly {"Next"} shows that nothing was
    // sent.
    vlc_->togglePlayer();
    vlc_->gotoNextTrack();
    ASSERT_TRUE(pumpMainUntil([&] { return !vlc->calls().empty(); }));
    EXPECT_EQ(vlc->calls(), Calls{"Next"});
}

TEST_F(MprisPlayersTest, AnotherInstanceIsFoundWhenThePlainNameIsNotThereAndLookalikesNeverAre) {
    // Two names that must not match: "vlcx" merely begins with the right letters, and
    // "vlc.instanceA1" has a letter where the accepted instance below has digits. Both fakes stay
    // alive to the end, so they compete with the real ones in the later checks too.
    FakeMprisPlayer::Script lookalike;
    lookalike.title = "lookalike";
    auto vlcx = runPlayer("vlcx", lookalike);
    auto instanceWithWords = runPlayer("vlc.instanceA1", lookalike);
    EXPECT_FALSE(vlc_->isActive());

    FakeMprisPlayer::Script second;
    second.title = "second";
    auto instance = runPlayer("vlc.instance4242", second);
    EXPECT_EQ(vlc_->trackTitle(), "second");

    // The plain name wins although the numbered instance was there first, for the title as well as
    // for commands: Next reaches the plain player and the instance records nothing.
    FakeMprisPlayer::Script plain;
    plain.title = "plain";
    auto vlc = runPlayer("vlc", plain);
    EXPECT_EQ(vlc_->trackTitle(), "plain");
    vlc_->gotoNextTrack();
    ASSERT_TRUE(pumpMainUntil([&] { return !vlc->calls().empty(); }));
    EXPECT_TRUE(instance->calls().empty());
}

// Without a shared players object the queries answer false and the commands return quietly. The
// automation target is still there, because it depends on the adapter and not on what runs.
TEST(MprisPlayersWithoutABusTest, AnswerNotInstalledAndNameTheApplicationsToAskAbout) {
    OVVlcPlayer vlc("org.videolan.vlc", nullptr);
    OVSpotifyPlayer spotify("com.spotify.client", nullptr);
    vlc.togglePlayer();
    spotify.activate();
    EXPECT_FALSE(vlc.isInstalled());
    EXPECT_FALSE(spotify.isActive());
    EXPECT_EQ(vlc.automationTarget(), (OVPlayerBase::AutomationTarget{"org.videolan.vlc", "VLC"}));
    EXPECT_EQ(spotify.automationTarget(), (OVPlayerBase::AutomationTarget{"com.spotify.client", "Spotify"}));
    EXPECT_FALSE(vlc.isOwnPlayer());
}

} // namespace
