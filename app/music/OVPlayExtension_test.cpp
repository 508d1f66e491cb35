#include "app/music/OVPlayExtension.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/music/testsupport/MusicQueueFixtures.h"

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

class PlayExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        songs = home.storedSongs(4);
        ASSERT_FALSE(MediaStoreFixtureLibrary::addPlaylist(*home.coordinator(), "mix", "Mix", {"s0", "s1", "s2", "s3"},
                                                           Ids{"s0", "s1", "s2", "s3"}));
        ASSERT_FALSE(
            MediaStoreFixtureLibrary::addPlaylist(*home.coordinator(), "pair", "Pair", {"s2", "s3"}, Ids{"s3", "s2"}));
        radio = std::make_shared<OVRadioMusicQueue>();
        radio->setPlayerDelegate(home.player);
        radio->setStationLoaded([this] { home.queue->releaseCurrentItemForRadio(); });
        extension = std::make_unique<OVPlayExtension>(home.queue, radio);
    }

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
        for (int round = 0; round < 8; ++round) {
            home.settle();
            home.pumpMainQueue();
        }
    }
    std::string current() const {
        std::shared_ptr<OVMediaItem> item = home.queue->currentPlayingItem();
        return item ? item->identifier() : "<none>";
    }

    MusicQueueTestHome home;
    std::vector<std::shared_ptr<OVMediaItem>> songs;
    std::shared_ptr<OVRadioMusicQueue> radio;
    std::unique_ptr<OVPlayExtension> extension;
};

TEST_F(PlayExtensionTest, ASongPlaysWithinItsCollectionAndTheUpNextListFollowsIt) {
    OVPlayExtension::postPlayTrigger(songs[1], collection("mix"));
    ASSERT_TRUE(
        home.settleUntil([&] { return MusicQueueTestHome::ids(home.queue->orderedUpNextItems()).size() == 2; }));

    EXPECT_EQ(current(), "s1");
    EXPECT_EQ(home.queue->activeCollection()->identifier(), "mix");
    EXPECT_EQ(MusicQueueTestHome::ids(home.queue->orderedUpNextItems()), (Ids{"s2", "s3"}));
    EXPECT_EQ(MusicQueueTestHome::ids(home.queue->orderedPreviousItems()), (Ids{"s0"}));
    EXPECT_EQ(home.player->calls.front(), "load s1 start");
}

TEST_F(PlayExtensionTest, ASongWithoutACollectionKeepsTheActiveOneAndRebuildsFromIt) {
    OVPlayExtension::postPlayTrigger(songs[0], collection("pair"));
    ASSERT_TRUE(home.settleUntil([&] { return !home.queue->orderedUpNextItems().empty(); }));

    OVPlayExtension::postPlayTrigger(songs[3], nullptr);
    ASSERT_TRUE(home.settleUntil([&] { return current() == "s3"; }));
    home.settleUntil([&] { return MusicQueueTestHome::ids(home.queue->orderedUpNextItems()) == Ids{"s2"}; });

    EXPECT_EQ(home.queue->activeCollection()->identifier(), "pair");
    EXPECT_EQ(MusicQueueTestHome::ids(home.queue->orderedUpNextItems()), (Ids{"s2"}));
}

TEST_F(PlayExtensionTest, AStationGoesToTheRadioQueueWhateverCollectionCameWithIt) {
    auto station = MusicQueueTestHome::song("jazz-fm", OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
    for (const bool withPlaylist : {false, true}) {
        SCOPED_TRACE(withPlaylist ? "with a playlist" : "alone");
        home.freshQueue();
        extension = std::make_unique<OVPlayExtension>(home.queue, radio);
        radio->setShouldAutoPlay(false);
        home.player->calls.clear();
        music::test::QueueNoticeRecorder notices;

        OVPlayExtension::postPlayTrigger(station, withPlaylist ? collection("mix") : nullptr);
        settle();

        EXPECT_TRUE(radio->shouldAutoPlay());
        EXPECT_EQ(radio->activeRadioItem(), station);
        EXPECT_EQ(home.player->calls, std::vector<std::string>{"load jazz-fm start"});
        EXPECT_EQ(notices.playerUIUpdates, std::vector<bool>{true});
        EXPECT_FALSE(home.queue->activeCollection()) << "the music queue is not asked";
        const fnd::Value stored =
            fnd::UserDefaults::standardUserDefaults()->object(OVRadioMusicQueue::kActiveRadioItemKey);
        EXPECT_EQ(stored[OVRadioMusicQueue::kActiveRadioItemId].stringValue(), "jazz-fm");
        EXPECT_EQ(stored[OVRadioMusicQueue::kActiveRadioItemName].stringValue(), station->name());
    }
    radio->setActiveRadio(nullptr);
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->object(OVRadioMusicQueue::kActiveRadioItemKey).isNull());
}

TEST_F(PlayExtensionTest, ARequestWithoutAMediaItemChangesNothing) {
    auto mix = collection("mix");
    // No item, a collection where the item belongs, and a notice of the same name that no play request posted.
    OVPlayExtension::postPlayTrigger(nullptr, mix);
    OVPlayExtension::postPlayTrigger(mix, nullptr);
    fnd::NotificationCenter::defaultCenter().post(OVPlayExtension::kPlayTriggerNotification, songs[0].get(),
                                                  fnd::Value({{OVPlayExtension::kPlayItemKey, "s0"}}));
    settle();

    EXPECT_EQ(current(), "<none>");
    EXPECT_FALSE(home.queue->activeCollection());
    EXPECT_FALSE(radio->activeRadioItem());
    EXPECT_TRUE(home.player->calls.empty());
}

} // namespace
