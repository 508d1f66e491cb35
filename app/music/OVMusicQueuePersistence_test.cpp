/*
 * Drives the play queue's save and restore end to end over a store file, user defaults and a clock
 * that moves when told to. A typical test writes what an earlier run would have left, calls
 * restore(), settles the work that travels between the store's queue and the main queue, then
 * checks the lists, the current item and the active collection. Saved lists are read back through
 * a second coordinator on the same path, and restart() begins a new run over the same data.
 * Defaults must be written before restore(), which reads the active keys at once.
 */
#include "app/music/OVMusicQueuePersistence.h"

#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/testsupport/MediaStoreContents.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/testsupport/MusicQueueFixtures.h"
#include "app/music/testsupport/ScopedMusicLibrary.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using media::test::MediaStoreContents;
using media::test::MediaStoreFixtureLibrary;
using music::test::Ids;
using music::test::MusicQueueTestHome;
using music::test::QueueTestSong;
using music::test::ScopedMusicLibrary;
using Records = std::vector<OVMixedSourceRecord>;

// The store identifiers of the three lists, in the order in which the restore and the save walk
// them.
constexpr const char* kLists[] = {OVMusicLocalStoreCoordinator::kPreviousItemsQueue,
                                  OVMusicLocalStoreCoordinator::kUpNextQueue,
                                  OVMusicLocalStoreCoordinator::kUserUpNextQueue};

// Source 0 sends an entry to the local store when it is resolved. Order and copies are kept, so
// the result can be compared directly with what a list has stored.
Records localRecords(const Ids& ids) {
    Records records;
    for (const std::string& id : ids) {
        records.push_back({id, 0});
    }
    return records;
}

// The queue's test home on a manual clock, with the store written as an earlier run left it, and restart(): a new
// start of the program over the same files (a new coordinator, defaults read again, a new queue).
class QueueWorld : public MusicQueueTestHome {
public:
    QueueWorld() {
        // The localized names of the pseudo-collections differ from their identifiers.
        std::filesystem::create_directories(bundlePath() + "/Resources/en.lproj");
        // An output stream creates no directories and fails without a word, so the directory has
        // to exist first. The temporary stream closes at the end of the statement, which leaves
        // the table complete before a restore looks up a name.
        std::ofstream(bundlePath() + "/Resources/en.lproj/Localizable.strings") << "\"All Songs\" = \"Every Song\";\n";
    }

    std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }

    // Runs the store's work and the answers it hands back, and what those answers start in turn.
    void settleAll() {
        // Restoring one list takes several hops: the collection's answer, the entries read on the
        // store's queue, the way back to the main queue, the song request and its answer. The
        // rounds are a fixed number, not a wait for a condition, so a longer chain of steps may
        // need more of them.
        for (int round = 0; round < 8; ++round) {
            settle();
        }
    }

    // The assertion leaves this function alone on failure; the calling test runs on with the songs
    // added so far.
    void addSongs(const Ids& ids) {
        for (const std::string& id : ids) {
            ASSERT_FALSE(MediaStoreFixtureLibrary::addSong(*coordinator(), id, "Song " + id, 1));
        }
    }

    // Stores one of the queue's lists with these entries.
    void storeList(const std::string& identifier, const Records& records) {
        auto list = std::make_shared<OVDefaultItemCollection>();
        list->setIdentifier(identifier);
        list->setItemName(identifier);
        bool added = false;
        // The callback holds `added` by reference, so it has to run before this function returns;
        // settling right away sees to that, and the assertion checks it. The entries follow in a
        // second step, once the collection they belong to is in the store.
        coordinator()->addMediaItems(nullptr, {list}, false, [&](std::optional<fnd::Error>) { added = true; });
        settleAll();
        ASSERT_TRUE(added);
        coordinator()->addMediaItemsToQueueCollection(list, records, {});
        settleAll();
    }

    // What reached the file once the store's queue is done, read through a coordinator of its own.
    std::optional<Records> inFile(const std::string& list) {
        // Settling also finishes a restore that is still under way, but it does not move the
        // manual clock: a delayed save that is not due yet stays out of the result.
        settleAll();
        return MediaStoreContents(OVMusicLocalStoreCoordinator::make(storePath())).records(list);
    }

    // The old queue goes first, so that its unfinished restore steps and planned saves find their
    // weak handles empty. The coordinator is handed over after relaunch(), because the new queue
    // must work with the new one.
    void restart() {
        queue.reset();
        relaunch();
        queue = std::make_shared<OVMusicPlayerQueue>();
        queue->setLocalStoreCoordinator(coordinator());
        queue->setDelegate(player);
        player->calls.clear();
        // fetchActiveItem gives way to an item the player already has, so one left from the
        // earlier run would keep the saved item from being loaded.
        player->active.reset();
    }

    // Time stands still between calls of advance(), so the two seconds before a save cost no
    // waiting and cannot run out in the middle of a check.
    fnd::ScopedManualClock clock;
};

// The first launch finds no collections and adds them; the second must find those and add none,
// hence a count of exactly one per list both times.
TEST(MusicQueuePersistenceTest, AFreshInstallMakesTheThreeEmptyListsOnceAndNothingIsCurrent) {
    QueueWorld world;
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch == 0 ? "first launch" : "second launch");
        world.queue->restore();
        world.settleAll();

        MediaStoreContents contents(world.coordinator());
        for (const char* list : kLists) {
            SCOPED_TRACE(list);
            EXPECT_EQ(contents.count(OVMusicStoreModel::kCollectionEntity, list), 1u);
            // The fallback is a list with one made-up record, so a collection without stored
            // entries fails here instead of passing for an empty one.
            EXPECT_EQ(contents.records(list).value_or(Records{{"<none>", 0}}), Records{});
        }
        EXPECT_TRUE(world.queue->previousPlayList());
        EXPECT_TRUE(world.queue->upNextPlayList());
        EXPECT_TRUE(world.queue->userUpNextPlayList());
        EXPECT_TRUE(world.queue->orderedPreviousItems().empty());
        EXPECT_TRUE(world.queue->orderedUpNextItems().empty());
        EXPECT_TRUE(world.queue->orderedUserUpNextItems().empty());
        EXPECT_FALSE(std::shared_ptr<OVMediaItem>(world.queue->currentPlayingItem()));
        EXPECT_FALSE(world.queue->activeCollection());
        EXPECT_TRUE(world.player->calls.empty());

        // The lists are unchanged since they were attached, so nothing is written, but save()
        // still waits for the store's queue before the restart.
        world.queue->save();
        world.restart();
    }
}

TEST(MusicQueuePersistenceTest, ListsRestoreTheEntriesTheyResolveInOrderAndKeepTheRestStored) {
    struct Case {
        const char* name;
        Records stored;
        Ids librarySongs;
        Ids expected;
    };
    // "B" is never added to the store, so it plays the deleted song. In the third case "C" is
    // requested once, yet the walk over the entries finds it twice, giving C, A, C, M. In the last
    // case source 4 sends "A" to the Music library, and the local song of that name must not be
    // taken for it.
    const Case cases[] = {
        {"a Music-library entry without the library, a deleted song", {{"A", 0}, {"M", 4}, {"B", 0}}, {}, {"A"}},
        {"with the Music library", {{"A", 0}, {"M", 4}, {"B", 0}}, {"M"}, {"A", "M"}},
        {"copies stand in place each time", {{"C", 0}, {"A", 0}, {"C", 0}, {"M", 4}}, {"M"}, {"C", "A", "C", "M"}},
        {"a library song with a local song's identifier", {{"A", 4}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld world;
        world.addSongs({"A", "C"});
        for (const char* list : kLists) {
            world.storeList(list, c.stored);
        }
        // Installed before the restore, because the songs are looked up while the work settles,
        // and kept alive until that is over.
        ScopedMusicLibrary library(c.librarySongs);

        world.queue->restore();
        world.settleAll();

        EXPECT_EQ(MusicQueueTestHome::ids(world.queue->orderedPreviousItems()), c.expected);
        EXPECT_EQ(MusicQueueTestHome::ids(world.queue->orderedUpNextItems()), c.expected);
        EXPECT_EQ(MusicQueueTestHome::ids(world.queue->orderedUserUpNextItems()), c.expected);
        // What did not resolve stays stored, through the save as well.
        world.queue->save();
        // attachList keeps the stored entries, not the resolved items. In the first case the list
        // shows just A while A, M, B stay stored; equal to what was last read, they are skipped by
        // the save.
        for (const char* list : kLists) {
            EXPECT_EQ(world.inFile(list), std::optional<Records>(c.stored)) << list;
        }
    }
}

TEST(MusicQueuePersistenceTest, TheSavedCurrentItemIsLookedUpByItsOwnSourceAndLoadedWithoutStarting) {
    struct Case {
        const char* name;
        const char* item;
        std::optional<int64_t> itemSource;
        std::optional<int64_t> collectionSource;
        const char* expected; // nullptr: nothing current
    };
    // Source 4 is OVMusicDataStoreTypeITunes. The item's own source wins, then the collection's,
    // then local. The fourth case shows the price of the fallback: "A" is in the local store, but
    // the collection's source sends the lookup to the library, which holds only "M".
    const Case cases[] = {
        {"a local item under a Music-library collection", "A", 0, 4, "A"},
        {"no source of its own: the local collection's", "A", std::nullopt, 0, "A"},
        {"no source of its own nor a collection's: local", "A", std::nullopt, std::nullopt, "A"},
        {"no source of its own: the Music-library collection's", "A", std::nullopt, 4, nullptr},
        {"a Music-library song", "M", 4, 4, "M"},
        {"a Music-library song gone from the library", "gone", 4, 4, nullptr},
        {"a song gone from the store", "gone", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld world;
        ScopedMusicLibrary library({"M"});
        world.addSongs({"A"});
        world.defaults()->setString(OVMusicPlayerQueue::kActiveItemKey, c.item);
        // A missing source must stay missing: a stored 0 would mean local and bypass the fallback
        // to the collection's source.
        if (c.itemSource) {
            world.defaults()->setInteger(OVMusicQueuePersistence::kActiveItemSourceKey, *c.itemSource);
        }
        if (c.collectionSource) {
            world.defaults()->setInteger(OVMusicPlayerQueue::kActiveCollectionSourceKey, *c.collectionSource);
        }

        world.queue->restore();
        world.settleAll();

        const std::shared_ptr<OVMediaItem> current = world.queue->currentPlayingItem();
        EXPECT_EQ(current ? current->identifier() : "<none>", c.expected ? c.expected : "<none>");
        // Loaded without starting: nothing played before.
        EXPECT_EQ(world.player->calls, c.expected ? Ids{std::string("load ") + c.expected} : Ids{});
        // A saved item that is not found is still named, until another one becomes current.
        EXPECT_EQ(world.defaults()->object(OVMusicPlayerQueue::kActiveItemKey).stringValue(), c.item);
    }
}

TEST(MusicQueuePersistenceTest, TheCurrentItemIsSavedWithItsOwnSource) {
    QueueWorld world;
    OVMusicQueuePersistence::rememberActiveItem(
        QueueTestSong::make("M", OVMusicDataStoreType::OVMusicDataStoreTypeITunes));
    EXPECT_EQ(world.defaults()->object(OVMusicPlayerQueue::kActiveItemKey).stringValue(), "M");
    EXPECT_EQ(world.defaults()->object(OVMusicQueuePersistence::kActiveItemSourceKey).intValue(), 4);

    // Both keys have to go. A source left behind would take precedence over the collection's for
    // an identifier stored later without one.
    OVMusicQueuePersistence::rememberActiveItem(nullptr);
    EXPECT_TRUE(world.defaults()->object(OVMusicPlayerQueue::kActiveItemKey).isNull());
    EXPECT_TRUE(world.defaults()->object(OVMusicQueuePersistence::kActiveItemSourceKey).isNull());
}

TEST(MusicQueuePersistenceTest, EditsMadeBeforeTheRestoreFinishesStayAfterTheRestoredItems) {
    QueueWorld world;
    world.addSongs({"A", "B", "C", "X", "Y"});
    world.storeList(OVMusicLocalStoreCoordinator::kPreviousItemsQueue, localRecords({"A"}));
    world.storeList(OVMusicLocalStoreCoordinator::kUpNextQueue, localRecords({"B", "gone"}));
    world.storeList(OVMusicLocalStoreCoordinator::kUserUpNextQueue, localRecords({}));
    ASSERT_FALSE(MediaStoreFixtureLibrary::addPlaylist(*world.coordinator(), "saved-list", "Saved", {"A"}, Ids{"A"}));
    world.defaults()->setString(OVMusicPlayerQueue::kActiveItemKey, "C");
    world.defaults()->setString(OVMusicPlayerQueue::kActiveCollectionKey, "saved-list");

    // This only starts the restore. Its answers wait until the queues are settled, so the edits
    // below come before any of them.
    world.queue->restore();
    // Before any store answer: the user starts a song, picks a collection and edits two lists.
    auto started = QueueTestSong::make("Z");
    world.queue->playItem(started);
    auto chosen = std::make_shared<OVDefaultItemCollection>();
    chosen->setIdentifier("All Songs");
    chosen->setItemName("All Songs");
    world.queue->setActiveCollection(chosen);
    world.queue->addPreviousItems({QueueTestSong::make("X")});
    world.queue->insertUserUpNextItems({QueueTestSong::make("Y")});
    // A save now writes no list: none is attached yet.
    world.queue->save();
    // inFile() settles everything, so the restore finishes inside this call. Attaching the list
    // then joins "X" to its entries and plans a save, but the clock stands still and the file
    // still holds just "A".
    EXPECT_EQ(world.inFile(OVMusicLocalStoreCoordinator::kPreviousItemsQueue), localRecords({"A"}));
    world.settleAll();

    EXPECT_EQ(MusicQueueTestHome::ids(world.queue->orderedPreviousItems()), (Ids{"A", "X"}));
    EXPECT_EQ(MusicQueueTestHome::ids(world.queue->orderedUpNextItems()), (Ids{"B"}));
    EXPECT_EQ(MusicQueueTestHome::ids(world.queue->orderedUserUpNextItems()), (Ids{"Y"}));
    const std::shared_ptr<OVMediaItem> current = world.queue->currentPlayingItem();
    // Compares the object itself: the saved "C" was found in the store too late and was dropped.
    EXPECT_EQ(current, started);
    ASSERT_TRUE(world.queue->activeCollection());
    EXPECT_EQ(world.queue->activeCollection()->identifier(), "All Songs");

    // The edits reached the stored lists too, so they come back after a restart.
    world.queue->save();
    // The delayed save has not come due, so "X" and "Y" are in the file through the save() just
    // made.
    world.restart();
    world.queue->restore();
    world.settleAll();
    EXPECT_EQ(MusicQueueTestHome::ids(world.queue->orderedPreviousItems()), (Ids{"A", "X"}));
    EXPECT_EQ(MusicQueueTestHome::ids(world.queue->orderedUserUpNextItems()), (Ids{"Y"}));
    // This list was not edited, so no save rewrote it, and the entry that resolves to nothing is
    // still there.
    EXPECT_EQ(world.inFile(OVMusicLocalStoreCoordinator::kUpNextQueue), localRecords({"B", "gone"}));
}

TEST(MusicQueuePersistenceTest, TheActiveCollectionReturnsFromTheStoreOrUnderItsLocalizedName) {
    struct Case {
        const char* name;
        const char* identifier;
        std::optional<int64_t> source;
        const char* expectedName; // nullptr: none is active
        bool withLibrary = false; // a Music library holding the list "L1"
    };
    // A collection that is not found comes back under the localized form of its identifier: "All
    // Songs" has an entry in the strings table, while "deleted-list" has none and keeps its own
    // text. Source 3 is neither local nor the Music library, and 70000 lies outside 0 to 4, so in
    // both cases no lookup starts and nothing becomes active.
    const Case cases[] = {
        {"a stored playlist", MediaStoreFixtureLibrary::kJazz, 0, MediaStoreFixtureLibrary::kJazzName},
        {"\"All Songs\" lives in no store", OVMusicLocalStoreCoordinator::kAllSongs, 0, "Every Song"},
        {"no source stored counts as local", OVMusicLocalStoreCoordinator::kAllSongs, std::nullopt, "Every Song"},
        {"a playlist deleted since", "deleted-list", 0, "deleted-list"},
        {"a Music-library playlist without the library", "library-list", 4, "library-list"},
        {"a Music-library playlist from the library", "L1", 4, "List L1", true},
        {"a playlist the library no longer has", "L2", 4, "L2", true},
        {"a station's source", "station", 3, nullptr},
        {"no valid source", "list", 70000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld world;
        // Optional, because the cases without a library need the lookup to be absent, not one that
        // finds nothing.
        std::optional<ScopedMusicLibrary> library;
        if (c.withLibrary) {
            library.emplace(Ids{"M"}, std::map<std::string, Ids>{{"L1", {"M"}}});
        }
        ASSERT_FALSE(MediaStoreFixtureLibrary::write(*world.coordinator()));
        world.defaults()->setString(OVMusicPlayerQueue::kActiveCollectionKey, c.identifier);
        if (c.source) {
            world.defaults()->setInteger(OVMusicPlayerQueue::kActiveCollectionSourceKey, *c.source);
        }

        world.queue->restore();
        world.settleAll();

        const auto& active = world.queue->activeCollection();
        ASSERT_EQ(static_cast<bool>(active), c.expectedName != nullptr);
        if (active) {
            EXPECT_EQ(active->identifier(), c.identifier);
            EXPECT_EQ(active->name(), c.expectedName);
            // The key keeps the identifier, not the localized name, so the next start can look up
            // the same collection.
            EXPECT_EQ(world.defaults()->object(OVMusicPlayerQueue::kActiveCollectionKey).stringValue(), c.identifier);
        }
    }
}

TEST(MusicQueuePersistenceTest, ListsReachTheFileTwoSecondsAfterTheLastChange) {
    // A list can be attached from a collection made just now or from one read back from the store;
    // the delayed save has to work after both.
    for (bool earlierStart : {false, true}) {
        SCOPED_TRACE(earlierStart ? "lists from an earlier start" : "lists made at this start");
        QueueWorld world;
        world.addSongs({"A", "B"});
        if (earlierStart) {
            world.queue->restore();
            world.settleAll();
            world.restart();
        }
        world.queue->restore();
        world.settleAll();

        world.queue->addPreviousItems({QueueTestSong::make("A")});
        world.clock->advance(1.5);
        EXPECT_EQ(world.inFile(OVMusicLocalStoreCoordinator::kPreviousItemsQueue), Records{});
        // A second change moves the save on.
        world.queue->addPreviousItems({QueueTestSong::make("B")});
        // The clock stands at 3.0. The first change's save came due at 2.0 but found the change
        // counter moved on and did nothing; the second change, made at 1.5, is due at 3.5.
        world.clock->advance(1.5);
        EXPECT_EQ(world.inFile(OVMusicLocalStoreCoordinator::kPreviousItemsQueue), Records{});
        world.clock->advance(0.5);
        EXPECT_EQ(world.inFile(OVMusicLocalStoreCoordinator::kPreviousItemsQueue), localRecords({"A", "B"}));

        // A queue gone before its save is due saves nothing and leaves nothing behind to run.
        world.queue->addPreviousItems({QueueTestSong::make("A")});
        // The planned save holds the queue weakly, so this ends it. Had it still run, the list
        // would read A, B, A.
        world.queue.reset();
        world.clock->advance(2.0);
        EXPECT_EQ(world.inFile(OVMusicLocalStoreCoordinator::kPreviousItemsQueue), localRecords({"A", "B"}));
    }
}

} // namespace
