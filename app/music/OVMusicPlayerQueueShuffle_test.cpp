/*
 * Checks switching shuffle on and off against exact orders, which is possible because the random
 * draws are scripted by the test. Songs come from the local store, and both appending and
 * resolving may finish later, so the tests wait with settleUntil before they read the lists. The
 * saved order is read from the shared defaults, the rest from the queue itself.
 */
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/testsupport/MusicQueueFixtures.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using music::test::Ids;
using music::test::MusicQueueTestHome;
using Items = OVMusicPlayerQueue::Items;
using UpNext = OVMusicPlayerQueue::UpNextCompletion;

Ids originalOrder() {
    return OVDefaults::sharedDefaults()->musicPlayerOriginalOrderList();
}

class QueueShuffleTest : public ::testing::Test {
protected:
    // A draw with nothing left in the script is a test failure, yet still returns 0, so the
    // shuffle can finish and the failure be reported.
    QueueShuffleTest() {
        // Draws come from the test, pairwise: (a, b) per round.
        home.queue->setRandomSource([this](size_t bound) {
            EXPECT_FALSE(draws.empty());
            const size_t value = draws.empty() ? 0 : draws.front();
            if (!draws.empty()) {
                draws.pop_front();
            }
            EXPECT_LT(value, bound);
            return value;
        });
    }
    OVMusicPlayerQueue& queue() { return *home.queue; }
    Ids upNext() { return MusicQueueTestHome::ids(queue().orderedUpNextItems()); }
    Ids history() { return MusicQueueTestHome::ids(queue().orderedPreviousItems()); }

    MusicQueueTestHome home;
    std::deque<size_t> draws;
};

TEST_F(QueueShuffleTest, TwoItemsSwapAndMoreAreSwappedOncePerItem) {
    const auto songs = home.storedSongs(5);
    queue().appendToUpNext({songs[0], songs[1]}, UpNext::notify);
    ASSERT_TRUE(home.settleUntil([&] { return queue().orderedUpNextItems().size() == 2; }));
    queue().setShuffleMode(true);
    // No draws were scripted, so reaching this order also shows that two items are swapped without
    // the random source.
    ASSERT_TRUE(home.settleUntil([&] { return upNext() == Ids{"s1", "s0"}; }));
    EXPECT_EQ(originalOrder(), (Ids{"s0", "s1"}));
    EXPECT_TRUE(draws.empty());

    // History [s2], current s3 from the up-next list, up-next [s0, s4]: four identifiers, four rounds.
    home.freshQueue();
    // The source set in the constructor belonged to the queue that freshQueue replaced.
    home.queue->setRandomSource([this](size_t) {
        const size_t value = draws.front();
        draws.pop_front();
        return value;
    });
    queue().appendToUpNext({songs[2], songs[3], songs[0], songs[4]}, UpNext::notify);
    ASSERT_TRUE(home.settleUntil([&] { return queue().orderedUpNextItems().size() == 4; }));
    queue().playNext();
    queue().playNext();
    ASSERT_EQ(history(), Ids{"s2"});
    draws = {0, 3, 1, 1, 2, 0, 3, 2};
    queue().setShuffleMode(true);
    // Needs no waiting: the order is saved before the identifiers are resolved.
    EXPECT_EQ(originalOrder(), (Ids{"s2", "s3", "s0", "s4"}));
    // [s2 s3 s0 s4] → (0 3) [s4 s3 s0 s2] → (1 1) stays → (2 0) [s0 s3 s4 s2] → (3 2) [s0 s3 s2 s4]; the current
    // item leaves it; the history is part of it now.
    ASSERT_TRUE(home.settleUntil([&] { return upNext() == Ids{"s0", "s2", "s4"}; }));
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(draws.empty());
}

TEST_F(QueueShuffleTest, WithoutAMusicLibraryLocalEntriesStayAndComeBackInOrder) {
    ASSERT_FALSE(OVMusicEnvironment::shared().musicLibrarySongs);
    const auto songs = home.storedSongs(4);
    queue().appendToUpNext(Items(songs.begin(), songs.end()), UpNext::notify);
    ASSERT_TRUE(home.settleUntil([&] { return queue().orderedUpNextItems().size() == 4; }));
    queue().playNext();
    queue().playNext();
    // Six values for four rounds; the source below fills up with zeros. [s0 s1 s2 s3] → (0 1) [s1
    // s0 s2 s3] → (2 3) [s1 s0 s3 s2] → (3 0) [s2 s0 s3 s1] → (0 0) stays. Without the current s1,
    // three items are left.
    draws = {0, 1, 2, 3, 3, 0};
    home.queue->setRandomSource([this](size_t) {
        const size_t value = draws.empty() ? 0 : draws.front();
        if (!draws.empty()) {
            draws.pop_front();
        }
        return value;
    });
    queue().setShuffleMode(true);
    // Up-next held two songs before, so a size of three shows that the shuffled list, with s0 from
    // the history, has arrived.
    ASSERT_TRUE(home.settleUntil([&] { return upNext().size() == 3; }));
    EXPECT_EQ(queue().currentPlayingItem()->identifier(), "s1");

    // Off again: the order from before, around the current item.
    queue().setShuffleMode(false);
    ASSERT_TRUE(home.settleUntil([&] { return upNext() == Ids{"s2", "s3"}; }));
    EXPECT_EQ(history(), Ids{"s0"});
    EXPECT_FALSE(queue().shouldAutoPlay());
}

TEST_F(QueueShuffleTest, UnshufflingAfterARestartFindsTheItemsInTheStore) {
    // The queue holds only its current item; the rest of the order comes from the store.
    const auto songs = home.storedSongs(3);
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Written straight into the defaults, so the mode counts as on without any shuffle having run
    // in this queue.
    defaults->setBool(OVMusicPlayerQueue::kShuffleModeKey, true);
    defaults->setArray(OVMusicPlayerQueue::kOriginalOrderListKey, fnd::Array{"s0", "missing", "s1", "s2"});
    queue().playItem(songs[1]);
    // "missing" is found nowhere and drops out, leaving [s0 s1 s2]. The split around s1 is made on
    // that list, not on the stored one.
    queue().setShuffleMode(false);
    ASSERT_TRUE(home.settleUntil([&] { return upNext() == Ids{"s2"}; }));
    EXPECT_EQ(history(), Ids{"s0"});
    EXPECT_FALSE(defaults->boolForKey(OVMusicPlayerQueue::kShuffleModeKey));
}

} // namespace
