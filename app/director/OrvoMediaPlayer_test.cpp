#include "app/director/OrvoMediaPlayer.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/director/testsupport/DirectorFixture.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"

#include <gtest/gtest.h>

namespace {

using directortest::DirectorTest;
using directortest::FakeAudioPlayer;
using directortest::FakeAudioPlayerFactory;

fnd::Url song(const std::string& name) {
    return fnd::Url::fileURLWithPath("/music/" + name + ".flac");
}

class MediaPlayerTest : public DirectorTest {
protected:
    // The music player plays an item through a recording engine player.
    FakeAudioPlayer& playSong() {
        director.mediaPlayer().setEngineFactory(players.factory());
        EXPECT_TRUE(director.mediaPlayer().playItem(song("one")));
        SimulatedDevices::settle();
        return *players.made.back();
    }
    // Links without a queue of their own: the director uses the shared music queue.
    void useSharedQueue() {
        OrvoDirector::Links links;
        links.manager = manager;
        links.player.helper = helper;
        links.player.sessions = sessions;
        links.player.makeEngine = engines.factory();
        links.installComponents = [] { return false; };
        links.makeVolumeController = [](hal::ObjectID) { return nullptr; };
        links.restoreAutoEQState = [] {};
        director.setLinks(links);
    }
    void TearDown() override {
        OVMusicPlayerQueue::sharedQueue()->setItems({});
        DirectorTest::TearDown();
    }

    FakeAudioPlayerFactory players;
};

TEST_F(MediaPlayerTest, TheEnginePlayerTakesTheStoredStatesAndPlaysOnceItsChainIsBuilt) {
    withEffects();
    OrvoMediaPlayer& media = director.mediaPlayer();
    media.setPreampGainFactor(0.5);
    media.setSoftRendering(true);
    media.setPlayerSurroundMode(1);
    FakeAudioPlayer& engine = playSong();
    EXPECT_EQ(engine.item, song("one"));
    EXPECT_DOUBLE_EQ(engine.preamp, 0.5);
    EXPECT_TRUE(engine.soft);
    EXPECT_EQ(engine.surround, 1u);
    EXPECT_EQ(engine.chain.size(), director.audioSystem().mediaPlayerEffectslist().allEffects().size());
    EXPECT_FALSE(engine.chain.empty());
    EXPECT_TRUE(engine.playing);
    EXPECT_EQ(media.status(), OrvoMediaPlayer::kStatusPlaying);
    EXPECT_EQ(media.activePlayerType(), OrvoMediaPlayer::PlayerType::file);

    // The next item replaces the player; the old one stops.
    FakeAudioPlayer& radio = *[&] {
        EXPECT_TRUE(media.playItem(*fnd::Url::parse("https://radio.example/jazz"), true));
        SimulatedDevices::settle();
        return players.made.back();
    }();
    EXPECT_TRUE(engine.stopped);
    EXPECT_TRUE(radio.playing);
    EXPECT_EQ(media.activePlayerType(), OrvoMediaPlayer::PlayerType::stream);
    EXPECT_TRUE(media.playsRadio());

    media.stopPlayback();
    EXPECT_TRUE(radio.stopped);
    EXPECT_FALSE(media.mediaPlayer());
    EXPECT_FALSE(media.activePlayerType());
    EXPECT_EQ(media.status(), OrvoMediaPlayer::kStatusUninitialized);
}

TEST_F(MediaPlayerTest, APlayerThatFailsToPrepareDoesNotPlay) {
    director.mediaPlayer().setEngineFactory([](const fnd::Url& item) {
        auto player = std::make_shared<FakeAudioPlayer>(item);
        player->status = 7;
        return player;
    });
    ASSERT_TRUE(director.mediaPlayer().playItem(song("broken")));
    SimulatedDevices::settle();
    auto engine = std::static_pointer_cast<FakeAudioPlayer>(director.mediaPlayer().mediaPlayer());
    EXPECT_FALSE(engine->playing);
    EXPECT_EQ(director.mediaPlayer().status(), OrvoMediaPlayer::kStatusUninitialized);

    director.mediaPlayer().setEngineFactory([](const fnd::Url&) { return nullptr; });
    EXPECT_FALSE(director.mediaPlayer().playItem(song("none")));
    EXPECT_FALSE(director.mediaPlayer().mediaPlayer());
}

// While system-wide playback is possible the music player's own chain must not lift the level a second time.
TEST_F(MediaPlayerTest, ThePreampFactorReachesThePlayingEnginePlayer) {
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "system-wide possible" : "player only");
        if (granted) {
            grantAccess();
        } else {
            sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Denied);
        }
        FakeAudioPlayer& engine = playSong();
        director.updateMediaPlayerPreamp();
        const double expected = granted ? 1.0 : OrvoDirector::kDefaultMediaPlayerGainPart;
        EXPECT_DOUBLE_EQ(director.mediaPlayer().preampGainFactor(), expected);
        EXPECT_DOUBLE_EQ(engine.preamp, expected);
        director.reset();
        useSharedQueue();
    }
}

TEST_F(MediaPlayerTest, SwitchingSystemWideOnMutesTheMusicPlayersOwnEffects) {
    FakeAudioPlayer& engine = playSong();
    grantAccess();
    director.enableSystemWidePlayback();
    EXPECT_GE(engine.muteAllCalls, 1);
    EXPECT_TRUE(director.mediaPlayer().systemwidePlaybackState());
    director.disableSystemWidePlayback();
    EXPECT_FALSE(director.mediaPlayer().systemwidePlaybackState());
    EXPECT_EQ(director.audioSystem().activePlayer(), &director.mediaPlayer());
}

// A new kind of output hands the playing music player the distortion control it wants, but only while it plays on
// its own with the effects on; otherwise its effects reload.
TEST_F(MediaPlayerTest, ANewOutputKindRefreshesTheMusicPlayersDistortionControl) {
    const hal::ObjectID usb = addOutput("USB DAC", 2, hal::kAudioDeviceTransportTypeUSB);
    struct Case {
        const char* name;
        hal::ObjectID output;
        bool orvoOn;
        bool systemWide;
        bool distortionControl;
        bool handed;
    };
    const Case cases[] = {
        {"usb, effects on", usb, true, false, true, true},
        {"speakers, effects on", speakers, true, false, false, true},
        {"usb, effects off", usb, false, false, false, false},
        {"usb, system-wide", usb, true, true, false, false},
    };
    FakeAudioPlayer& engine = playSong();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.distortionCalls = 0;
        engine.reloads = 0;
        engine.distortionControl = false;
        store(OrvoDirector::kOrvoState, fnd::Value(c.orvoOn));
        director.mediaPlayer().setSystemwidePlaybackState(c.systemWide);
        devices.setDefaultOutput(c.output);
        useActive(c.output);
        // Another kind than the output's, so that the change is seen.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
        director.postDeviceProfileChange();
        EXPECT_EQ(engine.distortionCalls, c.handed ? 1 : 0);
        EXPECT_EQ(engine.distortionControl, c.distortionControl);
        EXPECT_EQ(engine.reloads, c.handed ? 0 : 1);

        // The same kind again changes nothing.
        director.postDeviceProfileChange();
        EXPECT_EQ(engine.distortionCalls, c.handed ? 1 : 0);
        EXPECT_EQ(engine.reloads, c.handed ? 0 : 1);
    }
}

TEST_F(MediaPlayerTest, TheSharedQueueIsSavedOnlyAfterItWasReadBack) {
    useSharedQueue();
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    const auto& queue = OVMusicPlayerQueue::sharedQueue();

    // Nothing saved: the queue the user builds during this run is not written over the saved one at quit.
    director.begin();
    EXPECT_EQ(queue->delegate().get(), &director.mediaPlayer());
    EXPECT_EQ(director.mediaPlayer().datasource(), queue);
    queue->setItems({song("a")}, 0);
    director.end();
    EXPECT_TRUE(defaults->object(OVMusicPlayerQueue::kQueueItemsKey).isNull());

    // A saved queue is read back at begin and written at end.
    store(OVMusicPlayerQueue::kQueueItemsKey,
          fnd::Value(fnd::Array{fnd::Value(song("a").absoluteString()), fnd::Value(song("b").absoluteString())}));
    store(OVMusicPlayerQueue::kQueueCurrentIndexKey, fnd::Value(int64_t{1}));
    director.begin();
    EXPECT_EQ(queue->items(), (std::vector<fnd::Url>{song("a"), song("b")}));
    EXPECT_EQ(queue->currentIndex(), 1u);
    queue->setItems({song("c")}, 0);
    director.end();
    ASSERT_TRUE(queue->restoreQueue());
    EXPECT_EQ(queue->items(), std::vector<fnd::Url>{song("c")});
    EXPECT_EQ(queue->currentIndex(), 0u);
}

TEST(MusicPlayerQueueTest, ADamagedRecordRestoresNothingAndIsKept) {
    settings::test::TemporaryHome home;
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    OVMusicPlayerQueue queue;
    EXPECT_FALSE(queue.restoreQueue());

    const fnd::Value damaged(fnd::Array{fnd::Value(song("a").absoluteString()), fnd::Value(int64_t{3})});
    defaults->setObject(OVMusicPlayerQueue::kQueueItemsKey, damaged);
    EXPECT_FALSE(queue.restoreQueue());
    EXPECT_TRUE(queue.items().empty());
    EXPECT_EQ(defaults->object(OVMusicPlayerQueue::kQueueItemsKey), damaged);

    // An index past the items leaves no current item; a reset picks the first.
    defaults->setObject(OVMusicPlayerQueue::kQueueItemsKey, fnd::Value(fnd::Array{fnd::Value(song("a").absoluteString())}));
    defaults->setObject(OVMusicPlayerQueue::kQueueCurrentIndexKey, fnd::Value(int64_t{5}));
    ASSERT_TRUE(queue.restoreQueue());
    EXPECT_FALSE(queue.currentIndex());
    queue.resetCurrentItem();
    EXPECT_EQ(queue.currentIndex(), 0u);
}

} // namespace
