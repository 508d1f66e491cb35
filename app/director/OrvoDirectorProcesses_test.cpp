/*
 * Exercises the director's process, volume, soft rendering, silence and account handling against
 * simulated devices and fake engines. Volumes and account changes arrive as posted notifications,
 * while the other cases call the director directly. Results are read back from the virtual device,
 * the fakes and the user defaults. Cases that need an engine object go through beginPlaying()
 * first, and several check the same call before that, when there is none. Tests that begin the
 * director end it again as their last step.
 */
#include "app/director/OrvoDirector.h"

#include "app/director/testsupport/DirectorFixture.h"
#include "app/director/testsupport/MediaPlayerFakes.h"

#include <gtest/gtest.h>

namespace {

using directortest::DirectorTest;

// Seeding and reading back share this address, so both concern the same property of the virtual
// device.
const hal::PropertyAddress kChannelVolumes{au::fourcc("svls"), hal::kAudioObjectPropertyScopeGlobal,
                                           hal::kAudioObjectPropertyElementMain};

class DirectorProcessesTest : public DirectorTest {
protected:
    fnd::Value channelVolumes() const {
        fnd::Value value;
        hal::System::shared().getPropertyValue(virtualDevice, kChannelVolumes, value);
        return value;
    }
    // Begins with system-wide playback on and the engine object prepared.
    directortest::FakeEngine& beginPlaying() {
        // Access is granted before begin(), and the simulated devices settle before the engine is
        // fetched. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
        // returns a value.
        grantAccess();
        director.begin();
        SimulatedDevices::settle();
        EXPECT_TRUE(director.systemPlayer() && director.systemPlayer()->systemPlayer());
        return engine();
    }
};

TEST_F(DirectorProcessesTest, TheDriverTakesLeftAndRightVolumesOnlyWhenBothAreNumbers) {
    hal::CustomProperty volumes;
    volumes.address = kChannelVolumes;
    // The seed is a string, so any write of a volume array shows up as a difference from it.
    volumes.value = fnd::Value("unset");
    devices.sim->setCustomProperty(virtualDevice, volumes);
    director.begin();
    const fnd::Value untouched = channelVolumes();
    // In turn: no payload, a left volume without a right one, and a right volume that is a string
    // instead of a number.
    const fnd::Value refused[] = {
        fnd::Value(),
        fnd::Value{{OrvoDirector::kLeftVolumeInfoKey, 0.5}},
        fnd::Value{{OrvoDirector::kLeftVolumeInfoKey, 0.5}, {OrvoDirector::kRightVolumeInfoKey, "0.5"}},
    };
    for (const fnd::Value& userInfo : refused) {
        fnd::NotificationCenter::defaultCenter().post(OrvoDirector::kDriverVolumeUpdateNotification, nullptr, userInfo);
        EXPECT_EQ(channelVolumes(), untouched);
    }
    // Mixes a real with an integer to show that both kinds are accepted. The volumes pass through
    // float on the way, and 0.25 and 1 survive that exactly; a value such as 0.1 would not compare
    // equal as a double.
    fnd::NotificationCenter::defaultCenter().post(
        OrvoDirector::kDriverVolumeUpdateNotification, nullptr,
        fnd::Value{{OrvoDirector::kLeftVolumeInfoKey, 0.25}, {OrvoDirector::kRightVolumeInfoKey, int64_t{1}}});
    const fnd::Value written = channelVolumes();
    // Fatal, because the lines below index into the value as an array.
    ASSERT_TRUE(written.isArray());
    EXPECT_DOUBLE_EQ(written[0].doubleValue(), 0.25);
    EXPECT_DOUBLE_EQ(written[1].doubleValue(), 1.0);
    director.end();
}

TEST_F(DirectorProcessesTest, SoftRenderingGoesToThePlayerThatPlays) {
    // The music player plays while system-wide playback is off.
    director.updateSoftRendering(true);
    EXPECT_TRUE(director.softRenderingValue());
    EXPECT_TRUE(director.mediaPlayer().sofRenderingState());

    // System-wide on without a player: only the choice is kept.
    director.updateSoftRendering(false);
    director.enableSystemWidePlayback();
    ASSERT_FALSE(director.systemPlayer());
    director.updateSoftRendering(true);
    EXPECT_TRUE(director.softRenderingValue());
    EXPECT_FALSE(director.mediaPlayer().sofRenderingState());

    directortest::FakeEngine& playing = beginPlaying();
    // The stored value is already true. The director does not compare against it, so the repeated
    // value is still forwarded to the system player.
    director.updateSoftRendering(true);
    EXPECT_TRUE(playing.softRendering);
    EXPECT_TRUE(director.systemPlayer()->softRenderingState());
    director.end();
}

TEST_F(DirectorProcessesTest, SilenceIsReportedUnlessThePlayerPlaysAndWasHeardWithinASecond) {
    // No system player exists yet, which counts as silent.
    EXPECT_TRUE(director.playerSilenceState());
    directortest::FakeEngine& playing = beginPlaying();
    struct Case {
        int64_t status;
        double silentFor;
        bool silent;
    };
    // The first row has no silence at all yet is reported as silent, because its status is not the
    // playing one. The other two rows are both playing and lie on either side of the one second
    // limit.
    for (const Case& c : {Case{0, 0.0, true}, Case{OVPlaythroughEngine::kPlayingStatus, 0.5, false},
                          Case{OVPlaythroughEngine::kPlayingStatus, 1.5, true}}) {
        SCOPED_TRACE(c.silentFor);
        playing.status = c.status;
        playing.silentFor = c.silentFor;
        EXPECT_EQ(director.playerSilenceState(), c.silent);
    }
    director.end();
}

TEST_F(DirectorProcessesTest, ProcessInfoIsForwardedToTheEngineObject) {
    EXPECT_FALSE(director.getAudioProcessInfo());
    EXPECT_FALSE(director.ordereredAudioProcessList());
    // Without an engine object this update is discarded, not queued: the count of two further down
    // covers only the later calls.
    director.updateAudioProcessInfo(fnd::Value{{"1234", true}});

    directortest::FakeEngine& playing = beginPlaying();
    playing.processInfo = fnd::Value{{"1234", true}};
    playing.processList = std::vector<hal::ObjectID>{7, 9};
    EXPECT_EQ(director.getAudioProcessInfo(), playing.processInfo);
    EXPECT_EQ(director.ordereredAudioProcessList(), playing.processList);
    director.updateAudioProcessInfo(fnd::Value{{"1234", false}});
    director.updateAudioProcessInfo(fnd::Value("not a dictionary"));
    // Both later calls must arrive, including the one that carries a string, which reaches the
    // engine as null. The size check is fatal because the entries are indexed next.
    ASSERT_EQ(playing.processInfoUpdates.size(), 2u);
    EXPECT_EQ(playing.processInfoUpdates[0], (fnd::Value{{"1234", false}}));
    EXPECT_TRUE(playing.processInfoUpdates[1].isNull());
    director.end();
}

TEST_F(DirectorProcessesTest, SigningOutDuringRadioResetsTheRadioSelectionsOnlyWhenRadioNeedsAnAccount) {
    struct Case {
        const char* name;
        bool signedIn;
        bool radioLoginBased;
        bool reset;
    };
    // Each of the first two rows fails one of the two conditions for a reset; only the last row
    // meets both.
    const Case cases[] = {
        {"signed in", true, true, false},
        {"radio without login", false, false, false},
        {"signed out", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared per case, so the count starts at zero. The link below captures it by reference,
        // so it has to outlive every call the director can make through that link.
        int queueAdvances = 0;
        OrvoDirector::Links links;
        links.manager = manager;
        links.installComponents = [] { return false; };
        links.restoreAutoEQState = [] {};
        links.isAccountSignedIn = [&c] { return c.signedIn; };
        links.isRadioLoginBased = [&c] { return c.radioLoginBased; };
        links.playNextOrStop = [&queueAdvances] { ++queueAdvances; };
        // The shared queue's own restore and save reach the media store, which these cases do not set up.
        links.restoreQueue = [] {};
        links.saveQueue = [] {};
        director.setLinks(links);
        director.begin();
        // Both stored selections start on radio in every case, so an unwanted reset is as visible
        // as a missing one.
        store(OrvoDirector::kActiveRadioItem, fnd::Value{{"RadioName", "Jazz FM"}});
        store(OrvoDirector::kSelectedCollectionIdentifier,
              fnd::Value{{"CollectionType", int64_t{OrvoDirector::kRadioCollectionType}}, {"Identifier", "Radio"}});
        directortest::FakeMediaEngines players;
        director.mediaPlayer().setServices(players.services());
        auto station = directortest::FakeMediaItem::station("jazz");
        director.mediaPlayer().setActiveMediaItem(station);
        director.mediaPlayer().loadItem(*station->url(), station, true, {}, nullptr);
        SimulatedDevices::settle();

        // The checks follow without settling the devices again, so the whole reset has to be
        // complete when post() returns.
        fnd::NotificationCenter::defaultCenter().post(OrvoDirector::kActiveAccountSetNotification);

        auto defaults = fnd::UserDefaults::standardUserDefaults();
        EXPECT_EQ(defaults->object(OrvoDirector::kActiveRadioItem).isNull(), c.reset);
        const fnd::Value selected = defaults->object(OrvoDirector::kSelectedCollectionIdentifier);
        EXPECT_EQ(selected["Identifier"].stringValue(), c.reset ? OrvoDirector::kAllSongsCollection : "Radio");
        EXPECT_EQ(selected["CollectionType"].intValue(), c.reset ? 0 : OrvoDirector::kRadioCollectionType);
        EXPECT_EQ(director.mediaPlayer().playsRadio(), !c.reset);
        EXPECT_EQ(players.made.front()->stopped, c.reset);
        // A sign-out must advance the queue exactly once, even though accountUpdated() has two
        // places that can reset the player.
        EXPECT_EQ(queueAdvances, c.reset ? 1 : 0);
        // Runs inside the loop, while the locals captured by the links are still in scope and
        // before the next case installs its own.
        director.end();
        director.reset();
    }
}

} // namespace
