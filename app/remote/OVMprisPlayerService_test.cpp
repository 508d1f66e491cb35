/*
 * Runs the desktop player service on a private session bus, with a scripted player control behind
 * it and a probe in front that reads properties and sends requests as a desktop would. State
 * travels outward: a test changes control_, posts a notice or calls refresh(), then reads the
 * result through the probe. Requests travel inward: the probe calls a method and the test looks at
 * what control_ recorded. Notices and requests are carried out on the main thread, so the tests
 * pump it until the expected effect shows instead of checking at once.
 */
#include "app/remote/OVMprisPlayerService.h"

#include "app/director/OrvoMediaPlayer.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/MprisProbe.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Status = OVPlayerControl::Status;
// Written out here instead of being built from kPlayerName, so a change of that constant fails the
// tests. The probe addresses the service by kName; kRoot carries the identity and Raise, kPlayer
// carries playback.
constexpr const char* kName = "org.mpris.MediaPlayer2.orvo3d";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// A player control that plays what the test says and records what it is asked to do.
class ScriptedPlayerControl : public OVPlayerControl {
public:
    Status playerStatus() const override { return status; }
    std::optional<OVNowPlaying> nowPlaying() const override { return playing; }
    // Commands are recorded and leave status alone, so a script's status holds until the test
    // changes it, even after a "pause".
    void playNext() override { calls.push_back("next"); }
    void playPrevious() override { calls.push_back("previous"); }
    void pausePlayback() override { calls.push_back("pause"); }
    void startPlayback() override { calls.push_back("start"); }

    // With these defaults a freshly started service has to read "Stopped" with empty metadata,
    // which the first test checks before it scripts anything.
    Status status = Status::uninitialized;
    std::optional<OVNowPlaying> playing;
    std::vector<std::string> calls;
};

class OVMprisPlayerServiceTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the bodies use probe_
    // and player_ without checking them.
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        probe_ = std::make_unique<sys::test::MprisProbe>(bus_.address());
        ASSERT_TRUE(probe_->connected());
        player_ = start();
        ASSERT_TRUE(player_);
        // The bus grants the name some time after start() returns. Until then nothing answers
        // under kName, and a probe read in a test would fail.
        ASSERT_TRUE(sys::test::pumpMainUntil([&] { return !player_->busName().empty(); }));
    }

    // Leaves identity empty, so the default name is what gets tested. Services started here share
    // control_ and the counter, which lets a test run a second one beside player_.
    std::unique_ptr<OVMprisPlayerService> start() {
        OVMprisPlayerService::Options options;
        options.busAddress = bus_.address();
        // Hands out a reference, so the service sees later changes of the script without a
        // restart.
        options.playerControl = [this]() -> OVPlayerControl& { return control_; };
        options.showMainWindow = [this] { ++mainWindowShows_; };
        return OVMprisPlayerService::start(options);
    }

    // A failed read becomes a text that matches none of the expected states: a pumping wait goes
    // on, and an EXPECT prints it instead of dereferencing an empty result.
    std::string status() {
        const auto value = probe_->get(kName, kPlayer, "PlaybackStatus");
        return value ? value->stringValue() : "(unreadable)";
    }

    // Counts change signals that mention the property, whatever value they carry. A signal with
    // both status and metadata counts once for either name.
    size_t changesOf(const std::string& property) const {
        size_t count = 0;
        for (const sys::test::MprisProbe::Change& change : probe_->changes()) {
            count += change.changed.contains(property) ? 1 : 0;
        }
        return count;
    }

    // Members are destroyed in reverse order, so player_ goes first, while the control, the probe
    // and the bus it uses still exist. Keep it last.
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<sys::test::MprisProbe> probe_;
    ScriptedPlayerControl control_;
    int mainWindowShows_ = 0;
    std::unique_ptr<OVMprisPlayerService> player_;
};

TEST_F(OVMprisPlayerServiceTest, AnswersItsIdentityAndWhatThePlayerControlPlaysAfterEachNotice) {
    EXPECT_EQ(player_->busName(), kName);
    EXPECT_EQ(probe_->get(kName, kRoot, "Identity")->stringValue(), "Orvo 3D");
    EXPECT_EQ(probe_->get(kName, kRoot, "DesktopEntry")->stringValue(), "com.lumentide.Orvo3D");
    EXPECT_TRUE(probe_->get(kName, kRoot, "CanRaise")->boolValue());
    EXPECT_EQ(status(), "Stopped");
    EXPECT_EQ(probe_->get(kName, kPlayer, "Metadata")->size(), 0u);

    // The numbers show the conversions: 183.5 seconds must come out as 183,500,000 microseconds,
    // and the space in the cover's path as %20 in a file URL.
    control_.playing = OVNowPlaying{"file:///music/a.mp3", "Song", "Singer", "Album", 183.5, "/tmp/cover art.png"};
    control_.status = Status::playing;
    fnd::NotificationCenter::defaultCenter().post(OrvoMediaPlayer::kPlaybackStateChangeNotification, nullptr,
                                                  fnd::Value{{"State", 0}});
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return status() == "Playing"; }));
    const auto metadata = probe_->get(kName, kPlayer, "Metadata");
    ASSERT_TRUE(metadata);
    EXPECT_EQ((*metadata)["xesam:title"].stringValue(), "Song");
    EXPECT_EQ((*metadata)["xesam:artist"], fnd::Value(fnd::Array{fnd::Value("Singer")}));
    EXPECT_EQ((*metadata)["xesam:album"].stringValue(), "Album");
    EXPECT_EQ((*metadata)["mpris:length"].intValue(), 183'500'000);
    EXPECT_EQ((*metadata)["mpris:artUrl"].stringValue(), "file:///tmp/cover%20art.png");
    EXPECT_FALSE((*metadata)["mpris:trackid"].stringValue().empty());

    // Notices without a change tell the desktop nothing new.
    fnd::NotificationCenter::defaultCenter().post(OrvoMediaPlayer::kPlaybackStateChangeNotification);
    fnd::NotificationCenter::defaultCenter().post(OrvoMediaPlayer::kPlayerItemDidChangeNotification);
    control_.status = Status::pause;
    // An item notice is enough to publish a change of status, because either notice has the
    // service read the whole state again. Two status changes are expected in total, Stopped to
    // Playing and Playing to Paused, against one for the metadata, since the song stayed the same.
    fnd::NotificationCenter::defaultCenter().post(OrvoMediaPlayer::kPlayerItemDidChangeNotification);
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return status() == "Paused"; }));
    EXPECT_EQ(changesOf("PlaybackStatus"), 2u);
    EXPECT_EQ(changesOf("Metadata"), 1u);
    EXPECT_EQ(probe_->get(kName, kPlayer, "Volume")->doubleValue(), 1.0);

    // The status is still pause here, so "Stopped" can come only from the missing item.
    control_.playing.reset();
    fnd::NotificationCenter::defaultCenter().post(OrvoMediaPlayer::kPlayerItemDidChangeNotification);
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return status() == "Stopped"; }));
    EXPECT_EQ(probe_->get(kName, kPlayer, "Metadata")->size(), 0u);
}

TEST_F(OVMprisPlayerServiceTest, ThePlayerControlsStatusReadsAsTheDesktopsThree) {
    // An item stays loaded through the loop, so the result depends on the status alone. Of the
    // seven, buffering joins playing, and what is neither playing nor paused reads as stopped.
    control_.playing = OVNowPlaying{"a", "Song", "", "", 0, ""};
    const std::pair<Status, const char*> cases[] = {{Status::playing, "Playing"},      {Status::buffering, "Playing"},
                                                    {Status::pause, "Paused"},         {Status::stop, "Stopped"},
                                                    {Status::prepared, "Stopped"},     {Status::error, "Stopped"},
                                                    {Status::uninitialized, "Stopped"}};
    for (const auto& [state, expected] : cases) {
        control_.status = state;
        // Calling refresh() directly needs no notice, so the status can be read right after it
        // without pumping.
        player_->refresh();
        EXPECT_EQ(status(), expected) << static_cast<int>(state);
    }
    // Nothing to play is stopped, whatever the player says.
    control_.status = Status::playing;
    control_.playing.reset();
    player_->refresh();
    EXPECT_EQ(status(), "Stopped");
}

TEST_F(OVMprisPlayerServiceTest, TheDesktopsRequestsActAsTheMediaKeys) {
    control_.playing = OVNowPlaying{"a", "Song", "", "", 0, ""};
    struct Case {
        Status status;
        const char* method;
        std::vector<std::string> calls;
    };
    // PlayPause pauses a playing player and starts a paused or prepared one. Play and Pause do
    // nothing when the player is already in that state, and Stop arrives as a pause.
    const Case cases[] = {{Status::playing, "PlayPause", {"pause"}},
                          {Status::pause, "PlayPause", {"start"}},
                          {Status::prepared, "PlayPause", {"start"}},
                          {Status::playing, "Play", {}},
                          {Status::buffering, "Play", {}},
                          {Status::pause, "Play", {"start"}},
                          {Status::playing, "Pause", {"pause"}},
                          {Status::pause, "Pause", {}},
                          {Status::buffering, "Stop", {"pause"}},
                          {Status::stop, "Stop", {}},
                          {Status::pause, "Next", {"next"}},
                          {Status::playing, "Previous", {"previous"}}};
    for (const Case& c : cases) {
        control_.status = c.status;
        control_.calls.clear();
        // An empty string means that the call was accepted without an error; the player control
        // may not have been asked yet.
        ASSERT_EQ(probe_->call(kName, kPlayer, c.method), "") << c.method;
        // Requests are handled in order: once this one is in, the one before was handled too.
        ASSERT_EQ(probe_->call(kName, kPlayer, "Next"), "");
        // The extra Next makes an empty result provable. Play while playing leaves just {"next"},
        // which becomes {} once the marker is popped; PlayPause while playing leaves {"pause",
        // "next"} and becomes {"pause"}.
        ASSERT_TRUE(
            sys::test::pumpMainUntil([&] { return !control_.calls.empty() && control_.calls.back() == "next"; }));
        control_.calls.pop_back();
        EXPECT_EQ(control_.calls, c.calls) << c.method << " with status " << static_cast<int>(c.status);
    }

    EXPECT_EQ(probe_->call(kName, kRoot, "Raise"), "");
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return mainWindowShows_ == 1; }));

    // The player has no volume of its own: the desktop's write changes nothing.
    EXPECT_EQ(probe_->set(kName, kPlayer, "Volume", "d", fnd::Value(0.3)), "");
    EXPECT_EQ(probe_->get(kName, kPlayer, "Volume")->doubleValue(), 1.0);
    EXPECT_FALSE(probe_->get(kName, kPlayer, "CanSeek")->boolValue(true));
}

// Both services live in this process. The first keeps the plain name, and the second gets it with
// the process id added, such as ".instance4242" for process 4242.
TEST_F(OVMprisPlayerServiceTest, ASecondCopyTakesTheInstanceName) {
    const auto second = start();
    ASSERT_TRUE(second);
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return !second->busName().empty(); }));
    EXPECT_EQ(second->busName(), std::string(kName) + ".instance" + std::to_string(getpid()));
    EXPECT_EQ(player_->busName(), kName);
}

} // namespace
