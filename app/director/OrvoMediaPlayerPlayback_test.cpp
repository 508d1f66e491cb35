#include "app/director/OrvoMediaPlayer.h"
#include "app/director/RadioLineDisplayObject.h"
#include "app/director/testsupport/MediaPlayerFakes.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using directortest::FakeAudioPlayer;
using directortest::FakeAudioPlayerFactory;
using Status = OrvoMediaPlayer::PlayerStatus;

// What the music player announced, as "playback <State>" and "buffering <State>".
class Announcements {
public:
    Announcements() {
        auto& center = fnd::NotificationCenter::defaultCenter();
        observations_.push_back(center.addObserver(
            OrvoMediaPlayer::kPlaybackStateChangeNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification& n) {
                seen.push_back("playback " + std::to_string(n.userInfo[OrvoMediaPlayer::kStateKey].intValue(-1)));
            }));
        observations_.push_back(center.addObserver(
            OrvoMediaPlayer::kBufferingStateNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification& n) {
                const fnd::Value& state = n.userInfo[OrvoMediaPlayer::kStateKey];
                seen.push_back(std::string("buffering ") + (!state.isBool() ? "?" : state.boolValue() ? "on" : "off"));
            }));
    }
    std::vector<std::string> take() { return std::exchange(seen, {}); }
    std::vector<std::string> seen;

private:
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};

// The engine player's answer hops through the main queue.
void settle() {
    fnd::RunLoop::main().runOnce();
}

TEST(MediaPlayerPlaybackTest, StatusChangesAreAnnouncedOnceEach) {
    OrvoMediaPlayer media({});
    Announcements heard;
    struct Step {
        Status status;
        std::vector<std::string> announced;
    };
    const Step steps[] = {
        {Status::prepared, {}},
        {Status::buffering, {"buffering on"}},
        {Status::buffering, {}},
        {Status::playing, {"buffering off", "playback 0"}},
        {Status::playing, {}},
        {Status::pause, {"playback 1"}},
        {Status::pause, {}},
        {Status::buffering, {"buffering on"}},
        {Status::error, {"buffering off"}},
        {Status::stop, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.status));
        media.setPlayerStatus(step.status);
        EXPECT_EQ(media.playerStatus(), step.status);
        EXPECT_EQ(heard.take(), step.announced);
    }
}

TEST(MediaPlayerPlaybackTest, AStationIsTheActiveItemFromItsPlayUntilAnotherItemOrAStop) {
    OrvoMediaPlayer media({});
    FakeAudioPlayerFactory engines;
    media.setEngineFactory(engines.factory());
    Announcements heard;

    auto station = std::make_shared<RadioLineDisplayObject>("Jazz", "https://radio.example/jazz", "https://radio.example/jazz.png");
    ASSERT_TRUE(media.playRadioStation(station));
    settle();
    EXPECT_EQ(media.activeRadioStation(), station);
    EXPECT_TRUE(media.playsRadio());
    EXPECT_EQ(engines.made.back()->item, *fnd::Url::parse(station->streamURL));
    EXPECT_EQ(media.playerStatus(), Status::playing);
    EXPECT_EQ(heard.take(), std::vector<std::string>{"playback 0"});

    media.pausePlayback();
    EXPECT_EQ(media.playerStatus(), Status::pause);
    EXPECT_EQ(heard.take(), std::vector<std::string>{"playback 1"});

    ASSERT_TRUE(media.playItem(fnd::Url::fileURLWithPath("/music/one.flac")));
    EXPECT_FALSE(media.activeRadioStation());
    ASSERT_TRUE(media.playRadioStation(station));
    media.stopPlayback();
    EXPECT_FALSE(media.activeRadioStation());
    EXPECT_EQ(media.playerStatus(), Status::stop);

    // A station without a stream address, or none at all, plays nothing.
    EXPECT_FALSE(media.playRadioStation(std::make_shared<RadioLineDisplayObject>("Silent", "", "")));
    EXPECT_FALSE(media.playRadioStation(nullptr));
    EXPECT_FALSE(media.activeRadioStation());
}

TEST(MediaPlayerPlaybackTest, PausingWithoutAnEnginePlayerAnnouncesNothing) {
    OrvoMediaPlayer media({});
    Announcements heard;
    media.pausePlayback();
    EXPECT_EQ(media.playerStatus(), Status::uninitialized);
    EXPECT_TRUE(heard.take().empty());
}

} // namespace
