/*
 * Checks where play requests end up, using a fixture with its own music queue, radio queue and
 * recording player. Requests go through playItem on those queues, except in the last test, which
 * sends them through postPlayTrigger to the shared music queue. Queue work finishes
 * asynchronously, so the tests pump until a condition holds or for a fixed number of rounds, then
 * compare the queue's state and the player's recorded calls.
 */
#include "app/music/OVPlayExtension.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/music/testsupport/MusicQueueFixtures.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using media::test::MediaStoreFixtureLibrary;
using music::test::Ids;
using music::test::MusicQueueTestHome;

// Both queues load into the same recording player, so one call list shows what was loaded
// whichever queue took the request.
class PlayExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        songs = home.storedSongs(4);
        // addPlaylist gives a result that tests true on trouble, hence ASSERT_FALSE. The two
        // playlists share s2 and s3, but "pair" plays them in reverse, s3 before s2, so an up-next
        // list shows which collection it was built from.
        ASSERT_FALSE(MediaStoreFixtureLibrary::addPlaylist(*home.coordinator(), "mix", "Mix", {"s0", "s1", "s2", "s3"},
                                                           Ids{"s0", "s1", "s2", "s3"}));
        ASSERT_FALSE(
            MediaStoreFixtureLibrary::addPlaylist(*home.coordinator(), "pair", "Pair", {"s2", "s3"}, Ids{"s3", "s2"}));
        radio = std::make_shared<OVRadioMusicQueue>();
        radio->setPlayerDelegate(home.player);
        // Without this hook a prepared station would release the current item of the shared music
        // queue instead of the fixture's. The lambda reads home.queue when it runs, so it follows
        // the replacement made by freshQueue.
        radio->setStationLoaded([this] { home.queue->releaseCurrentItemForRadio(); });
        extension = std::make_unique<OVPlayExtension>(home.queue, radio);
    }

    // Turns the asynchronous fetch into a plain return value by pumping until the callback has
    // delivered. A failed fetch is recorded as a test failure but still returns null, so the
    // calling test runs on.
    std::shared_ptr<OVDataStoreItemCollection> collection(const std::string& identifier) {
        std::shared_ptr<OVDataStoreItemCollection> found;
        home.coordinator()->fetchCollection(identifier, OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist,
                                            [&](std::shared_ptr<OVDataStoreItem> item, std::optional<fnd::Error>) {
                                                found = std::dynamic_pointer_cast<OVDataStoreItemCollection>(item);
                                            });
        EXPECT_TRUE(home.settleUntil([&] { return found != nullptr; }));
        return found;
    }
    void settle() {
        // A test that expects nothing further to happen has no condition to wait for, so this
        // pumps a fixed eight rounds. The two calls alternate because work finished by one can
        // queue work for the other.
        for (int round = 0; round < 8; ++round) {
            home.settle();
            home.pumpMainQueue();
        }
    }
    // The placeholder lets a test compare an empty queue as text, without a null check.
    std::string current() const {
        std::shared_ptr<OVMediaItem> item = home.queue->currentPlayingItem();
        return item ? item->identifier() : "<none>";
    }

    // Declared first and so destroyed last: the radio queue's hook and the extension both refer to
    // what it holds.
    MusicQueueTestHome home;
    std::vector<std::shared_ptr<OVMediaItem>> songs;
    std::shared_ptr<OVRadioMusicQueue> radio;
    std::unique_ptr<OVPlayExtension> extension;
};

// In "mix" (s0, s1, s2, s3), starting at s1 leaves s2 and s3 up next and s0 as the only previous
// item.
TEST_F(PlayExtensionTest, ASongPlaysWithinItsCollectionAndTheUpNextListFollowsIt) {
    EXPECT_EQ(extension->playItem(songs[1], collection("mix")), OVPlayExtension::Handoff::musicQueue);
    ASSERT_TRUE(
        home.settleUntil([&] { return MusicQueueTestHome::ids(home.queue->orderedUpNextItems()).size() == 2; }));

    EXPECT_EQ(current(), "s1");
    EXPECT_EQ(home.queue->activeCollection()->identifier(), "mix");
    EXPECT_EQ(MusicQueueTestHome::ids(home.queue->orderedUpNextItems()), (Ids{"s2", "s3"}));
    EXPECT_EQ(MusicQueueTestHome::ids(home.queue->orderedPreviousItems()), (Ids{"s0"}));
    EXPECT_EQ(home.player->calls.front(), "load s1 start");
}

// The first request makes "pair" active. The second brings no collection, so s3 is placed in
// "pair", whose order is s3, s2, and only s2 remains up next.
TEST_F(PlayExtensionTest, ASongWithoutACollectionKeepsTheActiveOneAndRebuildsFromIt) {
    extension->playItem(songs[0], collection("pair"));
    ASSERT_TRUE(home.settleUntil([&] { return !home.queue->orderedUpNextItems().empty(); }));

    extension->playItem(songs[3], nullptr);
    ASSERT_TRUE(home.settleUntil([&] { return current() == "s3"; }));
    home.settleUntil([&] { return MusicQueueTestHome::ids(home.queue->orderedUpNextItems()) == Ids{"s2"}; });

    EXPECT_EQ(home.queue->activeCollection()->identifier(), "pair");
    EXPECT_EQ(MusicQueueTestHome::ids(home.queue->orderedUpNextItems()), (Ids{"s2"}));
}

TEST_F(PlayExtensionTest, AStationGoesToTheRadioQueueWhateverCollectionCameWithIt) {
    auto station = MusicQueueTestHome::song("jazz-fm", OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
    for (const bool withPlaylist : {false, true}) {
        SCOPED_TRACE(withPlaylist ? "with a playlist" : "alone");
        // The extension holds the queue it was built with, so a fresh queue needs a new extension.
        // The flag and the call list are reset as well, so that what is checked below comes from
        // this round alone.
        home.freshQueue();
        extension = std::make_unique<OVPlayExtension>(home.queue, radio);
        radio->setShouldAutoPlay(false);
        home.player->calls.clear();
        music::test::QueueNoticeRecorder notices;

        EXPECT_EQ(extension->playItem(station, withPlaylist ? collection("mix") : nullptr),
                  OVPlayExtension::Handoff::radioQueue);
        settle();

        EXPECT_TRUE(radio->shouldAutoPlay());
        EXPECT_EQ(radio->activeRadioItem(), station);
        // One load, with the start flag on, shows that the music queue loaded nothing even when a
        // playlist came along.
        EXPECT_EQ(home.player->calls, std::vector<std::string>{"load jazz-fm start"});
        EXPECT_EQ(notices.playerUIUpdates, std::vector<bool>{true});
        EXPECT_FALSE(home.queue->activeCollection()) << "the music queue is not asked";
        const fnd::Value stored =
            fnd::UserDefaults::standardUserDefaults()->object(OVRadioMusicQueue::kActiveRadioItemKey);
        EXPECT_EQ(stored[OVRadioMusicQueue::kActiveRadioItemId].stringValue(), "jazz-fm");
        EXPECT_EQ(stored[OVRadioMusicQueue::kActiveRadioItemName].stringValue(), station->name());
    }
    // A null station only removes the stored record. This also keeps the record from reaching
    // later tests through the process-wide defaults.
    radio->setActiveRadio(nullptr);
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object(OVRadioMusicQueue::kActiveRadioItemKey).isNull());
}

// Every browser window keeps an extension, and the library views announce each request: a request plays once,
// however many extensions live, and a notice of the same name plays nothing.
TEST_F(PlayExtensionTest, ARequestPlaysOnceWhateverNumberOfExtensionsLive) {
    // Lives beside the fixture's extension over the same queues. If either one listened for the
    // notice posted below, s0 would be loaded and a second entry would appear in the player's
    // calls.
    OVPlayExtension secondWindow(home.queue, radio);
    EXPECT_EQ(extension->playItem(songs[2], collection("mix")), OVPlayExtension::Handoff::musicQueue);
    ASSERT_TRUE(home.settleUntil([&] { return current() == "s2"; }));
    fnd::NotificationCenter::defaultCenter().post(
        OVPlayExtension::kPlayTriggerNotification, songs[0].get(),
        fnd::Value({{OVPlayExtension::kPlayItemKey, "s0"}, {OVPlayExtension::kPlaylistKey, "mix"}}));
    settle();

    EXPECT_EQ(current(), "s2");
    EXPECT_EQ(home.player->calls, std::vector<std::string>{"load s2 start"});
}

TEST_F(PlayExtensionTest, ARequestWithoutAMediaItemChangesNothing) {
    auto mix = collection("mix");
    // No item, and a collection where the item belongs.
    EXPECT_EQ(extension->playItem(nullptr, mix), OVPlayExtension::Handoff::none);
    // A collection is a data store item but not a media item, so the cast in playItem yields null.
    EXPECT_EQ(extension->playItem(mix, nullptr), OVPlayExtension::Handoff::none);
    settle();

    EXPECT_EQ(current(), "<none>");
    EXPECT_FALSE(home.queue->activeCollection());
    EXPECT_FALSE(radio->activeRadioItem());
    EXPECT_TRUE(home.player->calls.empty());
}

// The library views' request goes to the shared queue at once, and the announcement that follows names the item and
// its collection.
TEST_F(PlayExtensionTest, TheLibrarysRequestPlaysOnTheSharedQueueThenIsAnnounced) {
    // The shared queue outlives this test, so it borrows the fixture's store and player, and the
    // player is taken off again before the checks.
    const std::shared_ptr<OVMusicPlayerQueue>& shared = OVMusicPlayerQueue::sharedQueue();
    shared->setLocalStoreCoordinator(home.coordinator());
    shared->setDelegate(home.player);
    std::vector<std::string> heard;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVPlayExtension::kPlayTriggerNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notice) {
            const fnd::Value& info = notice.userInfo;
            const std::shared_ptr<OVMediaItem> playing = shared->currentPlayingItem();
            heard.push_back(info[OVPlayExtension::kPlayItemKey].stringValue() + " in " +
                            info[OVPlayExtension::kPlaylistKey].stringValue() + ", playing " +
                            (playing ? playing->identifier() : "nothing"));
        });

    EXPECT_EQ(OVPlayExtension::postPlayTrigger(songs[1], collection("mix")), OVPlayExtension::Handoff::musicQueue);
    // An empty request is still announced. Both keys are missing and read as empty text, while s1
    // keeps playing, which gives " in , playing s1".
    EXPECT_EQ(OVPlayExtension::postPlayTrigger(nullptr, nullptr), OVPlayExtension::Handoff::none);
    ASSERT_TRUE(home.settleUntil([&] { return !home.player->calls.empty(); }));
    // The observer captures locals by reference, so it has to be removed before they go out of
    // scope.
    fnd::NotificationCenter::defaultCenter().remove(observation);
    shared->setDelegate(nullptr);

    EXPECT_EQ(heard, (std::vector<std::string>{"s1 in mix, playing s1", " in , playing s1"}));
    EXPECT_EQ(home.player->calls, std::vector<std::string>{"load s1 start"});
}

} // namespace
