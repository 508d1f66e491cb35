/*
 * These tests check how OViTunesLibrary looks up playlists and songs, over an in-memory library
 * whose reads can be held at a gate and counted. The first lookup reads the playlists and leaves
 * them cached, later lookups answer from that cache before they return, and reload() drops it.
 * Tests that start without a cache therefore wait for the callback, and those that follow a
 * completed fetch check the result directly. Holding a read at the gate lets a test place a second
 * caller or a reload in the middle of it.
 */
#include "app/media/OViTunesLibrary.h"

#include "app/media/OVMediaItem.h"
#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/media/testsupport/GatedMusicLibrary.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using media::LibraryMediaItem;
using media::LibraryPlaylist;
using media::test::GatedMusicLibrary;
using Playlists = OViTunesLibrary::Playlists;

// The location is needed for the item to pass the library's filter for playable songs; no file has
// to exist there. The kind stays at the record's default, which the tests rely on being a song.
LibraryMediaItem song(uint64_t persistentID, const std::string& title) {
    LibraryMediaItem item;
    item.persistentID = persistentID;
    item.title = title;
    item.location = fnd::Url::fileURLWithPath("/music/" + title + ".mp3");
    return item;
}

// The items are persistent IDs in playlist order and may name records that are not songs, as the
// fixture does with its film.
LibraryPlaylist playlist(uint64_t persistentID, const std::string& name, int64_t kind, std::vector<uint64_t> items) {
    LibraryPlaylist list;
    list.persistentID = persistentID;
    list.name = name;
    list.distinguishedKind = kind;
    list.items = std::move(items);
    return list;
}

// No answer and an empty answer both come out as an empty vector. A test that has to tell them
// apart must look at the optional itself.
std::vector<std::string> identifiersOf(const std::optional<Playlists>& playlists) {
    std::vector<std::string> identifiers;
    for (const auto& list : playlists.value_or(Playlists{})) {
        identifiers.push_back(list->identifier());
    }
    return identifiers;
}

std::vector<std::string> identifiersOf(const std::optional<OViTunesLibrary::Items>& items) {
    std::vector<std::string> identifiers;
    for (const auto& item : items.value_or(OViTunesLibrary::Items{})) {
        identifiers.push_back(item->identifier());
    }
    return identifiers;
}

// A Music playlist of three songs and a user playlist holding the second; a film outside both.
class ITunesLibraryTest : public ::testing::Test {
protected:
    ITunesLibraryTest() {
        // The film is built like the songs, location included, so its kind is the only thing that
        // keeps it out of song lists.
        LibraryMediaItem film = song(4, "Film");
        film.mediaKind = media::kLibraryMediaKindMovie;
        // Shared with the object under test, so a test can close the gate, change the contents and
        // count reads while lookups are running.
        library_ = std::make_shared<GatedMusicLibrary>(
            std::vector<LibraryMediaItem>{song(1, "One"), song(2, "Two"), song(3, "Three"), film},
            std::vector<LibraryPlaylist>{playlist(100, "Music", 3, {1, 2, 3}), playlist(200, "Mine", 0, {2, 4})});
        access_ = OViTunesLibrary::make(library_);
    }

    // Waits for `answered` on the main queue.
    static void await(const bool& answered) {
        // The flag is taken by reference because the callback sets the caller's variable; a copy
        // would stay false until the time limit.
        ASSERT_TRUE(fnd::test::eventually([&] { return answered; }));
    }

    // Turns the callback into a return value. It also leaves the playlists cached, which some
    // tests call it for.
    std::optional<Playlists> fetchPlaylists() {
        bool answered = false;
        std::optional<Playlists> result;
        access_->fetchPlaylists([&](std::optional<Playlists> lists) {
            result = std::move(lists);
            answered = true;
        });
        await(answered);
        return result;
    }

    std::shared_ptr<GatedMusicLibrary> library_;
    std::shared_ptr<OViTunesLibrary> access_;
};

TEST_F(ITunesLibraryTest, FirstLookupsShareOneReadThenTheCacheAnswersAtOnce) {
    // With the gate closed the first read cannot finish, so the second caller is sure to arrive
    // while it is still under way.
    library_->closeGate();
    std::vector<std::optional<OViTunesLibrary::Items>> answers;
    bool onMain = true;
    for (int caller = 0; caller < 2; ++caller) {
        access_->loadCollectionItems("100", [&](std::optional<OViTunesLibrary::Items> items) {
            onMain = onMain && fnd::DispatchQueue::isMainThread();
            // The callbacks append to an unguarded vector, which works because both run on the
            // main thread; onMain checks just that.
            answers.push_back(std::move(items));
        });
    }
    ASSERT_TRUE(library_->waitForHeldReads());
    library_->openGate();
    ASSERT_TRUE(fnd::test::eventually([&] { return answers.size() == 2; }));
    EXPECT_TRUE(onMain);
    // Two callers, one read: the second joined the first instead of starting its own.
    EXPECT_EQ(library_->playlistReads(), 1);
    EXPECT_EQ(identifiersOf(answers[0]), (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_TRUE(access_->iTunesPlaylist());
    // Asking for the songs of one playlist has cached the whole list, not only playlist 100.
    EXPECT_EQ(identifiersOf(access_->iTunesPlaylist()), (std::vector<std::string>{"100", "200"}));

    // Cached: answered before the call returns, on this thread, without another read.
    std::shared_ptr<OViTunesPlaylistCollection> restored;
    access_->loadCollectionForRestore(
        "200", [&](std::shared_ptr<OViTunesPlaylistCollection> found) { restored = std::move(found); });
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->name(), "Mine");
    EXPECT_EQ(library_->playlistReads(), 1);
}

TEST_F(ITunesLibraryTest, PlaylistLookupsAnswerNoneWhenNothingMatches) {
    // Fills the cache first. The lookups below then answer before they return, so their flags can
    // be checked without waiting.
    fetchPlaylists();
    // Two flags, so that a callback that never ran is told apart from one that ran with a result.
    struct Answer {
        bool called = false;
        bool none = false;
    };
    Answer noIdentifier;
    access_->loadCollectionItems(std::nullopt, [&](std::optional<OViTunesLibrary::Items> items) {
        noIdentifier = {true, !items};
    });
    Answer unknownItems;
    access_->loadCollectionItems("999", [&](std::optional<OViTunesLibrary::Items> items) {
        unknownItems = {true, !items};
    });
    Answer unknownRestore;
    access_->loadCollectionForRestore("999", [&](std::shared_ptr<OViTunesPlaylistCollection> found) {
        unknownRestore = {true, !found};
    });
    Answer inNone;
    access_->loadCollectionForSearch("3000", [&](std::optional<Playlists> found) { inNone = {true, !found}; });
    for (const Answer& answer : {noIdentifier, unknownItems, unknownRestore, inNone}) {
        EXPECT_TRUE(answer.called);
        EXPECT_TRUE(answer.none);
    }
}

TEST_F(ITunesLibraryTest, SearchFindsEveryPlaylistHoldingTheSongInLibraryOrder) {
    bool answered = false;
    std::optional<Playlists> holding;
    access_->loadCollectionForSearch("2", [&](std::optional<Playlists> found) {
        holding = std::move(found);
        answered = true;
    });
    await(answered);
    EXPECT_EQ(identifiersOf(holding), (std::vector<std::string>{"100", "200"}));

    // The film is an entry of "Mine" but not one of its songs.
    access_->loadCollectionForSearch("4", [&](std::optional<Playlists> found) { holding = std::move(found); });
    // The variable still held two playlists from the search before, so finding it empty also shows
    // that this second callback ran at once.
    EXPECT_FALSE(holding);
}

TEST_F(ITunesLibraryTest, SongLookupsByIdentifier) {
    bool answered = false;
    OViTunesLibrary::SongsByIdentifier table;
    // Of the four, "gone" matches no record and "4" is the film. Both are left out of the table
    // without a placeholder, and "1" and "3" remain.
    access_->filterItemsByIdentifiers({"3", "1", "gone", "4"}, [&](OViTunesLibrary::SongsByIdentifier found) {
        table = std::move(found);
        answered = true;
    });
    await(answered);
    std::vector<std::string> keys;
    for (const auto& [identifier, item] : table) {
        EXPECT_EQ(item->identifier(), identifier);
        keys.push_back(identifier);
    }
    // Sorted so that the check does not depend on the order in which the table is walked.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "3"}));

    std::vector<std::shared_ptr<OVMediaItem>> found;
    access_->mediaItemWithIdentifier("2", [&](std::shared_ptr<OVMediaItem> item) { found.push_back(item); });
    access_->mediaItemWithIdentifier("4", [&](std::shared_ptr<OVMediaItem> item) { found.push_back(item); });
    // A lookup that finds nothing still answers, with null, so two entries are expected. They
    // stand in the order of the calls.
    ASSERT_TRUE(fnd::test::eventually([&] { return found.size() == 2; }));
    ASSERT_TRUE(found[0]);
    EXPECT_EQ(found[0]->name(), "Two");
    EXPECT_FALSE(found[1]);
}

TEST_F(ITunesLibraryTest, ReloadReadsAgainAndDropsAListReadBeforeIt) {
    EXPECT_EQ(identifiersOf(fetchPlaylists()), (std::vector<std::string>{"100", "200"}));

    // Changes what the library will hand out next; the cached playlists stay as they are until
    // reload().
    library_->script({song(1, "One"), song(5, "Five")}, {playlist(100, "Music", 3, {1, 5})});
    access_->reload();
    // The cache is dropped within the reload() call itself, and the next lookup has to read again.
    EXPECT_FALSE(access_->iTunesPlaylist());
    bool answered = false;
    std::optional<OViTunesLibrary::Items> items;
    access_->loadCollectionItems("100", [&](std::optional<OViTunesLibrary::Items> found) {
        items = std::move(found);
        answered = true;
    });
    await(answered);
    EXPECT_EQ(identifiersOf(items), (std::vector<std::string>{"1", "5"}));
    EXPECT_EQ(library_->reloadCount(), 1);

    // A fetch held across a reload answers its caller but leaves nothing behind it.
    access_->reload();
    // The reload above has emptied the cache. With a list still cached, the fetch below would
    // answer at once and no read would ever be held at the gate.
    library_->closeGate();
    answered = false;
    access_->fetchPlaylists([&](std::optional<Playlists>) { answered = true; });
    ASSERT_TRUE(library_->waitForHeldReads());
    // This falls between the start of the read and its end. The list being read is now out of
    // date: the caller still gets it, but it must not become the cache.
    access_->reload();
    library_->openGate();
    await(answered);
    EXPECT_FALSE(access_->iTunesPlaylist());
}

// Without a library the callbacks are not called at all, unlike a lookup that matches nothing,
// which answers with none. Callers must not wait for an answer here.
TEST(ITunesLibraryWithoutLibraryTest, NothingAnswersAndReloadOnlyForgets) {
    std::shared_ptr<OViTunesLibrary> access = OViTunesLibrary::make(nullptr);
    EXPECT_FALSE(access->hasLibrary());
    EXPECT_FALSE(access->iTunesFactory());
    int answers = 0;
    access->fetchPlaylists([&](std::optional<Playlists>) { ++answers; });
    access->loadCollectionForRestore("1", [&](std::shared_ptr<OViTunesPlaylistCollection>) { ++answers; });
    access->loadCollectionItems("1", [&](std::optional<OViTunesLibrary::Items>) { ++answers; });
    access->loadCollectionForSearch("1", [&](std::optional<Playlists>) { ++answers; });
    access->mediaItemWithIdentifier("1", [&](std::shared_ptr<OVMediaItem>) { ++answers; });
    access->filterItemsByIdentifiers({"1"}, [&](OViTunesLibrary::SongsByIdentifier) { ++answers; });
    access->reload();
    // Whatever was queued for the main thread has run.
    bool drained = false;
    // The main queue runs its blocks in order, so once this one has run, an answer queued by a
    // call above would have been counted too.
    fnd::DispatchQueue::main()->async([&] { drained = true; });
    ASSERT_TRUE(fnd::test::eventually([&] { return drained; }));
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(access->iTunesPlaylist());
}

} // namespace
