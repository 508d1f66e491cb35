// The director's music player: its effect list, the states the director hands it, distortion control by output
// and the queue it plays from.

#include "app/director/OrvoMediaPlayer.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/director/testsupport/DirectorFixture.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"

#include <gtest/gtest.h>

namespace {

using directortest::DirectorTest;
using directortest::FakeAudioPlayer;
using directortest::FakeMediaEngines;
using directortest::FakeMediaItem;

class DirectorMediaPlayerTest : public DirectorTest {
protected:
    // The director's music player plays a song through a recording engine player.
    FakeAudioPlayer& playSong() {
        OrvoMediaPlayer& media = director.mediaPlayer();
        media.setServices(players.services());
        auto item = FakeMediaItem::song("one.flac");
        media.setActiveMediaItem(item);
        media.loadItem(*item->url(), item, true, {}, nullptr);
        SimulatedDevices::settle();
        return *players.last();
    }

    FakeMediaEngines players;
};

TEST_F(DirectorMediaPlayerTest, TheMusicPlayerPlaysThroughTheMusicListsEffects) {
    withEffects();
    FakeAudioPlayer& engine = playSong();
    EXPECT_EQ(engine.chain.size(), director.audioSystem().mediaPlayerEffectslist().allEffects().size());
    EXPECT_FALSE(engine.chain.empty());
    EXPECT_TRUE(engine.playing);
    EXPECT_EQ(director.mediaPlayer().playerStatus(), OrvoPlayerStatus::playing);
}

// While system-wide playback is possible the music player's own chain must not lift the level a second time.
TEST_F(DirectorMediaPlayerTest, ThePreampFactorReachesThePlayingEnginePlayer) {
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
        director.setMediaPlayer(nullptr);
    }
}

TEST_F(DirectorMediaPlayerTest, SwitchingSystemWideOnMutesTheMusicPlayersOwnEffects) {
    FakeAudioPlayer& engine = playSong();
    grantAccess();
    director.enableSystemWidePlayback();
    EXPECT_GE(engine.muteAllCalls, 1);
    EXPECT_TRUE(director.mediaPlayer().systemwidePlaybackState());
    director.disableSystemWidePlayback();
    EXPECT_FALSE(director.mediaPlayer().systemwidePlaybackState());
    EXPECT_EQ(director.audioSystem().activePlayer(), &director.mediaPlayer());
}

// Distortion control is wanted on Bluetooth, Bluetooth LE, USB, HDMI and DisplayPort outputs, and only when the
// user asked for it.
TEST_F(DirectorMediaPlayerTest, DistortionControlFollowsTheOutputsTransport) {
    struct Output {
        const char* name;
        uint32_t transport;
        bool wanted;
    };
    const Output outputs[] = {
        {"Bluetooth", hal::kAudioDeviceTransportTypeBluetooth, true},
        {"Bluetooth LE", hal::kAudioDeviceTransportTypeBluetoothLE, true},
        {"USB", hal::kAudioDeviceTransportTypeUSB, true},
        {"HDMI", hal::kAudioDeviceTransportTypeHDMI, true},
        {"DisplayPort", hal::kAudioDeviceTransportTypeDisplayPort, true},
        {"AirPlay", hal::kAudioDeviceTransportTypeAirPlay, false},
        {"built-in", hal::kAudioDeviceTransportTypeBuiltIn, false},
    };
    store(OrvoDirector::kOrvoState, fnd::Value(true));
    FakeAudioPlayer& engine = playSong();
    OrvoMediaPlayer& media = director.mediaPlayer();
    for (const Output& o : outputs) {
        const hal::ObjectID output = addOutput(o.name, 2, o.transport);
        devices.setDefaultOutput(output);
        for (const bool asked : {true, false}) {
            SCOPED_TRACE(std::string(o.name) + (asked ? ", asked for" : ", not asked for"));
            media.setRequiresDistortionControl(asked);
            engine.reloads = 0;
            media.deviceProfileChanged();
            EXPECT_EQ(engine.distortionControl, asked && o.wanted);
            // With the effects on and the player on its own, only the distortion control changes.
            EXPECT_EQ(engine.reloads, 0);
        }
    }
}

// A new kind of output hands the playing music player the distortion control it wants, but only while it plays on
// its own with the effects on; otherwise its effects reload.
TEST_F(DirectorMediaPlayerTest, ANewOutputKindRefreshesTheMusicPlayersDistortionControl) {
    const hal::ObjectID usb = addOutput("USB DAC", 2, hal::kAudioDeviceTransportTypeUSB);
    struct Case {
        const char* name;
        hal::ObjectID output;
        bool orvoOn;
        bool systemWide;
        bool distortionControl;
        bool reloaded;
    };
    const Case cases[] = {
        {"usb, effects on", usb, true, false, true, false},
        {"speakers, effects on", speakers, true, false, false, false},
        {"usb, effects off", usb, false, false, true, true},
        {"usb, system-wide", usb, true, true, true, true},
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
        EXPECT_EQ(engine.distortionCalls, 1);
        EXPECT_EQ(engine.distortionControl, c.distortionControl);
        EXPECT_EQ(engine.reloads, c.reloaded ? 1 : 0);

        // The same kind again changes nothing.
        director.postDeviceProfileChange();
        EXPECT_EQ(engine.distortionCalls, 1);
        EXPECT_EQ(engine.reloads, c.reloaded ? 1 : 0);
    }
}

TEST_F(DirectorMediaPlayerTest, BeginMakesTheSharedQueueAndTheMusicPlayerPartners) {
    const auto& queue = OVMusicPlayerQueue::sharedQueue();
    director.begin();
    EXPECT_EQ(queue->delegate().get(), &director.mediaPlayer());
    EXPECT_EQ(director.mediaPlayer().datasource(), queue);
    EXPECT_EQ(OVRadioMusicQueue::sharedQueue()->playerDelegate().get(), &director.mediaPlayer());
    EXPECT_EQ(queueRestores, 1);
    director.end();
    EXPECT_EQ(queueSaves, 1);
}

} // namespace
