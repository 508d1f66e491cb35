/*
 * Checks how edits to the play queue change its lists, its notices and the media store. A fixture
 * supplies a queue and cached song items, and the tests compare the queue's in-memory rows with
 * the play list objects kept beside them, since an edit has to leave both in the same order. Edits
 * with library songs can be checked right after the call, while local files and collection reads
 * need the main loop to settle first. The later tests write a fixture store, or set up a scoped
 * Music library, and let the queue rebuild or refill itself from the active collection.
 */
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/testsupport/MediaStoreContents.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/testsupport/MusicQueueFixtures.h"
#include "app/music/testsupport/ScopedMusicLibrary.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using media::test::MediaStoreContents;
using media::test::MediaStoreFixtureLibrary;
using music::test::Ids;
using music::test::MusicQueueTestHome;
using music::test::QueueNoticeRecorder;
using music::test::ScopedMusicLibrary;
using Items = OVMusicPlayerQueue::Items;
using UpNext = OVMusicPlayerQueue::UpNextCompletion;

constexpr auto kLibrary = OVMusicDataStoreType::OVMusicDataStoreTypeITunes;

// Gives each test its own home with a queue, plus a cache of items by identifier, so equal
// identifiers within a test mean the same item object.
class QueueEditingTest : public ::testing::Test {
protected:
    // Library songs join at once; local ones after the store answered.
    std::shared_ptr<OVMediaItem> song(const std::string& identifier, OVMusicDataStoreType source = kLibrary) {
        // Indexing creates a null entry for a new identifier and the reference fills it in place.
        // A later call with the same identifier returns the first item and ignores its source
        // argument, so song("opened") still yields a local item once it was made as local.
        auto& made = songs_[identifier];
        if (!made) {
            made = MusicQueueTestHome::song(identifier, source);
        }
        return made;
    }
    // Repeated identifiers are kept: {"A", "B", "A"} gives three rows that share two item objects.
    Items songs(const Ids& identifiers) {
        Items items;
        for (const auto& identifier : identifiers) {
            items.push_back(song(identifier));
        }
        return items;
    }
    // Looks the queue up on each call, because freshQueue() puts another one in the home. A
    // reference held across that call would no longer name the queue under test.
    OVMusicPlayerQueue& queue() { return *home.queue; }
    // Reads the in-memory rows; stored() reads the matching play list object, and comparing the
    // two shows that an edit reached both.
    Ids upNext() { return MusicQueueTestHome::ids(queue().orderedUpNextItems()); }
    Ids user() { return MusicQueueTestHome::ids(queue().orderedUserUpNextItems()); }
    // The user's list leaves the switch by break and shares the final return, so the function
    // returns a value on every path.
    Ids stored(OVMusicPlayerQueue::List list) {
        switch (list) {
        case OVMusicPlayerQueue::List::previous:
            return MusicQueueTestHome::ids(queue().previousPlayList());
        case OVMusicPlayerQueue::List::upNext:
            return MusicQueueTestHome::ids(queue().upNextPlayList());
        case OVMusicPlayerQueue::List::userUpNext:
            break;
        }
        return MusicQueueTestHome::ids(queue().userUpNextPlayList());
    }

    MusicQueueTestHome home;
    std::map<std::string, std::shared_ptr<OVMediaItem>> songs_;
};

// Runs a table of edits, each on a fresh queue, and counts the navigation notices posted during
// the edit alone.
TEST_F(QueueEditingTest, EachEditPostsExactlyItsNotices) {
    struct Case {
        const char* name;
        std::function<void(OVMusicPlayerQueue&)> before;
        std::function<void(OVMusicPlayerQueue&)> edit;
        int posts;
    };
    // The counts are part of the contract with listeners. Appending nothing to the user's list
    // still posts once, while appending nothing to the history posts none. An up-next append of
    // two songs posts 2, one for the commit and one for the completion, and the empty one keeps
    // just the completion.
    const Case cases[] = {
        {"user append of nothing", nullptr, [](auto& q) { q.appendToUserUpNext({}); }, 1},
        {"user append", nullptr, [&](auto& q) { q.appendToUserUpNext(songs({"A", "B"})); }, 1},
        {"up-next append of nothing: only the completion", nullptr,
         [](auto& q) { q.appendToUpNext({}, UpNext::notify); }, 1},
        {"up-next append of nothing, shuffle-or-repeat", nullptr,
         [](auto& q) { q.appendToUpNext({}, UpNext::shuffleOrRepeat); }, 0},
        {"up-next append: the commit and the completion", nullptr,
         [&](auto& q) { q.appendToUpNext(songs({"A", "B"}), UpNext::notify); }, 2},
        {"history append", nullptr, [&](auto& q) { q.addPreviousItems(songs({"A"})); }, 1},
        {"history append of nothing", nullptr, [](auto& q) { q.addPreviousItems({}); }, 0},
        {"removal from an empty list", nullptr, [&](auto& q) { q.removeUpNextItems(songs({"A"})); }, 0},
        {"removal", [&](auto& q) { q.appendToUpNext(songs({"A", "B"}), UpNext::notify); },
         [&](auto& q) { q.removeUpNextItems(songs({"A"})); }, 1},
        {"row removal: the removal and its own", [&](auto& q) { q.appendToUpNext(songs({"A", "B"}), UpNext::notify); },
         [](auto& q) { q.removeUpNextRow(1, false, nullptr); }, 2},
        {"row outside the lists", nullptr, [](auto& q) { q.removeUpNextRow(0, false, nullptr); }, 0},
        {"front insert", nullptr, [&](auto& q) { q.insertUserUpNextItems(songs({"A"})); }, 0},
        {"move", [&](auto& q) { q.appendToUpNext(songs({"A", "B"}), UpNext::notify); },
         [](auto& q) { q.moveQueueRow(1, 0, false); }, 0},
        {"active collection", nullptr,
         [](auto& q) { q.setActiveCollection(std::make_shared<OVDefaultItemCollection>()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh queue with empty lists keeps rows and play lists of one case out of the next.
        home.freshQueue();
        home.attachEmptyLists();
        if (c.before) {
            c.before(queue());
        }
        // Created after the preparation so that its notices are not counted. The removal case
        // first appends A and B, which by the table posts 2, yet it expects 1.
        QueueNoticeRecorder notices(home.queue.get());
        c.edit(queue());
        // Library songs only: everything happened before the call returned.
        EXPECT_EQ(notices.navigationUpdates, c.posts);
        EXPECT_TRUE(notices.playerUIUpdates.empty());
    }
}

// Mixes local and library songs in one append to show that the rows keep the order of the call,
// whatever each song had to wait for.
TEST_F(QueueEditingTest, AppendsKeepTheirOrderAndMakeUnknownFilesKnown) {
    home.attachEmptyLists();
    const auto known = home.storedSongs(2, "known");
    auto unknown = song("unknown", OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    QueueNoticeRecorder notices(home.queue.get());
    // One file the store does not know, one library song and two stored files. The unknown one
    // comes first, so rows committed as soon as each was ready would end up in a different order.
    queue().appendToUpNext({unknown, song("L"), known[0], known[1]}, UpNext::notify);
    // One commit, after the last local file was answered for.
    EXPECT_TRUE(queue().orderedUpNextItems().empty());
    // An assertion rather than an expectation, because the check of the first stored entry below
    // calls front() and needs a filled list.
    ASSERT_TRUE(home.settleUntil([&] { return !queue().orderedUpNextItems().empty(); }));
    const Ids expected{"unknown", "L", "known0", "known1"};
    EXPECT_EQ(upNext(), expected);
    EXPECT_EQ(stored(OVMusicPlayerQueue::List::upNext), expected);
    EXPECT_EQ(queue().upNextPlayList()->orderedMixedSourceList()->front(),
              (OVMixedSourceRecord{"unknown", 0}));
    EXPECT_EQ(notices.navigationUpdates, 2);
    MediaStoreContents contents(home.coordinator());
    // Exactly one record: the append added the unknown file to the store, and did so once.
    EXPECT_EQ(contents.count(OVMusicStoreModel::kMediaEntity, "unknown"), 1u);

    // The user's list: appended at the end, inserted at the front.
    queue().appendToUserUpNext({song("C")});
    // The list grows from C to A, B, C by the front insert, which keeps the order within its
    // batch, and then to A, B, C, A, B. Songs already listed are added again rather than dropped.
    queue().insertUserUpNextItems(songs({"A", "B"}));
    queue().appendToUserUpNext(songs({"A", "B"}));
    EXPECT_EQ(user(), (Ids{"A", "B", "C", "A", "B"}));
    EXPECT_EQ(stored(OVMusicPlayerQueue::List::userUpNext), user());
}

// With the flag set, an up-next append makes the head of the resulting list current and takes it
// out of the rows. That head can be older than the append: with P already listed, adding X and Y
// plays P and leaves X, Y. On an empty list X plays and Y is left.
TEST_F(QueueEditingTest, APendingActiveItemPlaysTheFirstOfTheCommit) {
    for (const bool listedBefore : {false, true}) {
        SCOPED_TRACE(listedBefore);
        home.freshQueue();
        home.attachEmptyLists();
        if (listedBefore) {
            queue().appendToUpNext(songs({"P"}), UpNext::notify);
        }
        // Written straight to the defaults because setShouldSetActiveItem(true) sets the flag only
        // when an active collection exists, and this test gives the queue none.
        fnd::UserDefaults::standardUserDefaults()->setBool(OVMusicPlayerQueue::kShouldSetActiveItemKey, true);
        queue().appendToUpNext(songs({"X", "Y"}), UpNext::notify);
        const std::string played = listedBefore ? "P" : "X";
        EXPECT_EQ(queue().currentPlayingItem()->identifier(), played);
        EXPECT_EQ(home.player->calls.back(), "load " + played);
        const Ids rest = listedBefore ? Ids{"X", "Y"} : Ids{"Y"};
        EXPECT_EQ(upNext(), rest);
        EXPECT_EQ(stored(OVMusicPlayerQueue::List::upNext), rest);
        // The flag works once. If it stayed set, the next append would take another row as the
        // current item.
        EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVMusicPlayerQueue::kShouldSetActiveItemKey));
    }
}

// Contrasts removal by row, which takes one occurrence, with removal by item, which takes each row
// with that identifier.
TEST_F(QueueEditingTest, ARemovedRowTakesThatOccurrenceAndClearTakesEveryCopy) {
    home.attachEmptyLists();
    queue().appendToUserUpNext(songs({"U"}));
    queue().appendToUpNext(songs({"A", "B", "A"}), UpNext::notify);
    // The original order is filled by hand so that the row removal has an entry to take out of it.
    fnd::UserDefaults::standardUserDefaults()->setArray(OVMusicPlayerQueue::kOriginalOrderListKey,
                                                        fnd::Array{"A", "B", "A"});
    bool completed = false;
    // Rows: 0 "U", then 1 "A", 2 "B", 3 "A".
    queue().removeUpNextRow(3, false, [&](bool ok) { completed = ok; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(upNext(), (Ids{"A", "B"}));
    EXPECT_EQ(stored(OVMusicPlayerQueue::List::upNext), (Ids{"A", "B"}));
    // The row removed was the last A, but the original order A, B, A loses its first A and becomes
    // B, A.
    EXPECT_EQ(OVDefaults::sharedDefaults()->musicPlayerOriginalOrderList(), (std::vector<std::string>{"B", "A"}));
    queue().removeUpNextRow(0, true, nullptr);
    EXPECT_TRUE(user().empty());

    // Clear goes by identifier.
    queue().appendToUpNext(songs({"A"}), UpNext::notify);
    // The rows are A, B, A again at this point, and the single A passed in removes both copies.
    queue().removeUpNextItems(songs({"A"}));
    EXPECT_EQ(upNext(), Ids{"B"});
    EXPECT_EQ(stored(OVMusicPlayerQueue::List::upNext), Ids{"B"});
}

// Moves are given as row positions, while the stored list may hold entries that have no row. The
// stored order must therefore follow the moved item instead of reusing the row numbers.
TEST_F(QueueEditingTest, MovesFollowTheItemsNotThePositionsOfTheirEntries) {
    home.attachEmptyLists();
    queue().appendToUserUpNext(songs({"U1", "U2"}));
    queue().appendToUpNext(songs({"A", "B", "C"}), UpNext::notify);
    // The third up-next row to the front of its section.
    queue().moveQueueRow(2 + 2, 2, false);
    EXPECT_EQ(upNext(), (Ids{"C", "A", "B"}));
    EXPECT_EQ(stored(OVMusicPlayerQueue::List::upNext), (Ids{"C", "A", "B"}));
    EXPECT_EQ(user(), (Ids{"U1", "U2"}));

    // An entry the restore could not resolve sits between the listed ones; it stays where it was.
    auto entries = *queue().upNextPlayList()->orderedMixedSourceList();
    entries.insert(entries.begin() + 1, OVMixedSourceRecord{"hidden", 0});
    queue().upNextPlayList()->setOrderedMixedSourceList(entries);
    // B goes from row 2 to row 1, directly after C. In the stored list its entry goes from index 3
    // to index 1, also directly after C, so the row numbers and entry numbers differ.
    queue().moveUpNextItem(2, 1);
    EXPECT_EQ(upNext(), (Ids{"C", "B", "A"}));
    EXPECT_EQ(stored(OVMusicPlayerQueue::List::upNext), (Ids{"C", "B", "hidden", "A"}));
    // C goes from the first row to the last. Its stored entry lands behind A, and the hidden entry
    // keeps its place between B and A.
    queue().moveUpNextItem(0, 2);
    EXPECT_EQ(upNext(), (Ids{"B", "A", "C"}));
    EXPECT_EQ(stored(OVMusicPlayerQueue::List::upNext), (Ids{"B", "hidden", "A", "C"}));

    // Outside the section, or without a collection: nothing moves.
    queue().moveUpNextItem(0, 3);
    queue().moveUserUpNextItem(-1, 0);
    // This queue gets neither attached lists nor an active collection, and its rows stay A, B
    // after the move.
    home.freshQueue();
    queue().appendToUpNext(songs({"A", "B"}), UpNext::notify);
    queue().moveUpNextItem(1, 0);
    EXPECT_EQ(upNext(), (Ids{"A", "B"}));
}

// Covers the edits that reach beyond the rows: songs added to playlists, the remembered active
// collection and imported files.
TEST_F(QueueEditingTest, PlaylistsTheActiveCollectionAndImports) {
    ASSERT_FALSE(MediaStoreFixtureLibrary::write(*home.coordinator()));
    int refreshes = 0;
    // The counter also tells the test when the asynchronous store work is done: the wait below
    // ends at two refreshes, one for each playlist call.
    OVMusicEnvironment::shared().refreshLocalPlaylists = [&] { ++refreshes; };

    // "All Songs" keeps the songs in the store alone; a playlist links them.
    auto allSongs = std::make_shared<OVDefaultItemCollection>();
    allSongs->setIdentifier(OVMusicLocalStoreCoordinator::kAllSongs);
    queue().addItemsToPlaylist({song("loose", OVMusicDataStoreType::OVMusicDataStoreTypeLocal)}, allSongs);
    auto road = std::make_shared<OVDefaultItemCollection>();
    road->setIdentifier(MediaStoreFixtureLibrary::kRoad);
    queue().addItemsToPlaylist({song("linked", OVMusicDataStoreType::OVMusicDataStoreTypeLocal)}, road);
    ASSERT_TRUE(home.settleUntil([&] { return refreshes == 2; }));
    MediaStoreContents contents(home.coordinator());
    EXPECT_EQ(contents.count(OVMusicStoreModel::kMediaEntity, "loose"), 1u);
    EXPECT_TRUE(contents.related(OVMusicStoreModel::kMediaEntity, "loose", OVMusicStoreModel::kBelongsTo).empty());
    EXPECT_EQ(contents.related(OVMusicStoreModel::kMediaEntity, "linked", OVMusicStoreModel::kBelongsTo),
              Ids{MediaStoreFixtureLibrary::kRoad});

    // The active collection is remembered by both keys every time.
    queue().setActiveCollection(road);
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Removing one key first shows that setting the same collection again writes both keys,
    // instead of returning early because nothing changed.
    defaults->removeObject(OVMusicPlayerQueue::kActiveCollectionSourceKey);
    queue().setActiveCollection(road);
    EXPECT_EQ(defaults->stringForKey(OVMusicPlayerQueue::kActiveCollectionKey), MediaStoreFixtureLibrary::kRoad);
    EXPECT_EQ(defaults->object(OVMusicPlayerQueue::kActiveCollectionSourceKey), fnd::Value(int64_t{0}));

    // An opened file the store did not know is added; a known one answers at once.
    bool imported = false;
    queue().addImportedItems(nullptr, song("opened", OVMusicDataStoreType::OVMusicDataStoreTypeLocal),
                             [&](bool ok) { imported = ok; });
    ASSERT_TRUE(home.settleUntil([&] { return imported; }));
    EXPECT_EQ(contents.count(OVMusicStoreModel::kMediaEntity, "opened"), 1u);
    bool known = false;
    // Both arguments are the cached local item from the import above, which the store now knows.
    // The answer therefore arrives before the call returns, and no settling is needed.
    queue().addImportedItems(song("opened"), song("opened"), [&](bool ok) { known = ok; });
    EXPECT_TRUE(known);
    EXPECT_EQ(refreshes, 4);
}

// The collection's songs in the store's order.
Ids collectionOrder(MusicQueueTestHome& home, const std::string& identifier) {
    // The optional tells "not answered yet" from "answered with no songs", so the wait can also
    // end for an empty collection or a failed fetch.
    std::optional<Ids> order;
    home.coordinator()->fetchSmartCollections(identifier, [&](auto items, auto) {
        order = MusicQueueTestHome::ids(items.value_or(OVMusicLocalStoreCoordinator::MediaItems{}));
    });
    // The callback writes to a local variable by reference, so the function must wait for the
    // answer before it returns.
    home.waitFor([&] { return order.has_value(); });
    return order.value_or(Ids{});
}

// A reload splits the collection at the given item: the songs before it become history and those
// after it up-next.
TEST_F(QueueEditingTest, ReloadingTheActiveCollectionRebuildsTheListsAroundTheItem) {
    ASSERT_FALSE(MediaStoreFixtureLibrary::write(*home.coordinator()));
    const Ids jazz = collectionOrder(home, MediaStoreFixtureLibrary::kJazz);
    // The cases below index the first three songs, so a different size has to stop the test here.
    ASSERT_EQ(jazz.size(), 3u);
    auto collection = std::make_shared<OVDefaultItemCollection>();
    collection->setIdentifier(MediaStoreFixtureLibrary::kJazz);
    struct Case {
        const char* name;
        std::string current;
        OVMusicDataStoreType source;
        Ids history;
        Ids upNext;
    };
    // With songs 0, 1, 2 and song 1 playing, the history is 0 and up-next is 2. An item that is
    // not in the collection leaves the history empty and puts all three in up-next. A radio item
    // leaves the seeded H and Q in place.
    const Case cases[] = {
        {"the item in the middle", jazz[1], OVMusicDataStoreType::OVMusicDataStoreTypeLocal, {jazz[0]}, {jazz[2]}},
        {"the item no longer in it", "gone", OVMusicDataStoreType::OVMusicDataStoreTypeLocal, {}, jazz},
        {"a station: nothing but the flag", "station", OVMusicDataStoreType::OVMusicDataStoreTypeRadio, {"H"}, {"Q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.freshQueue();
        // H and Q are not in the collection, so finding them afterwards tells whether the lists
        // were rebuilt or left alone.
        queue().addPreviousItems(songs({"H"}));
        queue().appendToUpNext(songs({"Q"}), UpNext::notify);
        queue().setActiveCollection(collection);
        fnd::UserDefaults::standardUserDefaults()->setBool(OVMusicPlayerQueue::kShouldRemovePreviousItemsKey, true);
        queue().reloadFromActiveCollection(MusicQueueTestHome::song(c.current, c.source));
        // Checked without settling: the flag is cleared before the call returns, for a station as
        // well.
        EXPECT_FALSE(
            fnd::UserDefaults::standardUserDefaults()->boolForKey(OVMusicPlayerQueue::kShouldRemovePreviousItemsKey));
        // The result is not asserted here, because on a timeout the expectations below print which
        // list differs.
        home.settleUntil([&] { return upNext() == c.upNext; });
        EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedPreviousItems()), c.history);
        EXPECT_EQ(upNext(), c.upNext);
        EXPECT_FALSE(queue().shouldAutoPlay());
    }

    // Another collection's change leaves the lists alone.
    queue().reloadIfActiveCollection(song("other playlist"));
    home.settle();
    EXPECT_EQ(upNext(), Ids{"Q"});
}

// Shows the pending flag and the refill working together: the refill brings the songs, and the
// flag turns the first of them into the current item.
TEST_F(QueueEditingTest, PlayWithNothingCurrentRefillsFromTheActiveCollectionAndPlaysItsFirst) {
    ASSERT_FALSE(MediaStoreFixtureLibrary::write(*home.coordinator()));
    const Ids jazz = collectionOrder(home, MediaStoreFixtureLibrary::kJazz);
    auto collection = std::make_shared<OVDefaultItemCollection>();
    collection->setIdentifier(MediaStoreFixtureLibrary::kJazz);
    queue().setActiveCollection(collection);
    // Succeeds only while nothing is current and a collection is active, so setActiveCollection()
    // has to come first.
    ASSERT_TRUE(queue().setShouldSetActiveItem(true));
    queue().refillFromActiveCollection();
    ASSERT_TRUE(home.settleUntil([&] { return queue().currentPlayingItem() != nullptr; }));
    EXPECT_EQ(queue().currentPlayingItem()->identifier(), jazz[0]);
    // Asked to start; the fixture's files do not exist, so the availability check withdrew it.
    EXPECT_EQ(home.player->calls.back(), "load " + jazz[0]);
    EXPECT_EQ(upNext(), (Ids{jazz[1], jazz[2]}));
    EXPECT_FALSE(queue().shouldAutoPlay());
    // Something current now: no pending item.
    EXPECT_FALSE(queue().setShouldSetActiveItem(true));
}

// A collection whose source is the Music library is read from there, so this test never writes the
// fixture store.
TEST_F(QueueEditingTest, AMusicLibraryCollectionIsReadThroughTheLibrary) {
    auto collection = std::make_shared<OVDefaultItemCollection>();
    collection->setIdentifier("L1");
    collection->setMediaSource(kLibrary);

    // Without a Music library there is nothing to read: the up-next list empties.
    queue().appendToUpNext(songs({"Q"}), UpNext::notify);
    queue().setActiveCollection(collection);
    queue().reloadFromActiveCollection(MusicQueueTestHome::song("M2", kLibrary));
    // The list is already empty when the call returns; with no library there is no answer to wait
    // for.
    EXPECT_EQ(upNext(), Ids{});

    // Stays in scope to the end of the test, as both reads below need it. It offers songs M1 to M3
    // and a playlist L1 that holds them in this order.
    ScopedMusicLibrary library({"M1", "M2", "M3"}, {{"L1", {"M1", "M2", "M3"}}});
    home.freshQueue();
    queue().appendToUpNext(songs({"Q"}), UpNext::notify);
    queue().setActiveCollection(collection);
    queue().reloadFromActiveCollection(MusicQueueTestHome::song("M2", kLibrary));
    // M2 is the given item, so M3 follows in up-next and M1 goes to the history.
    ASSERT_TRUE(home.settleUntil([&] { return upNext() == Ids{"M3"}; }));
    EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedPreviousItems()), Ids{"M1"});

    // With nothing current, a play reads the list and plays its first song.
    home.freshQueue();
    queue().setActiveCollection(collection);
    ASSERT_TRUE(queue().setShouldSetActiveItem(true));
    queue().refillFromActiveCollection();
    ASSERT_TRUE(home.settleUntil([&] { return queue().currentPlayingItem() != nullptr; }));
    EXPECT_EQ(queue().currentPlayingItem()->identifier(), "M1");
    EXPECT_EQ(upNext(), (Ids{"M2", "M3"}));
}

 } // namespace
