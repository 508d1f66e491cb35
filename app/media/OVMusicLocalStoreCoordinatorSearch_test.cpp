/*
 * Checks name search, playlist membership and the synchronous lookup against the songs and
 * collections of a fixture library. The fixture class wraps the callback requests with await, so
 * the tests can read each outcome as an Answer with ids and an error. The first two tests walk
 * through tables of cases, and the last one compares pointers to show that repeated lookups share
 * one pooled item.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/testsupport/MediaLibraryTest.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Library = media::test::MediaStoreFixtureLibrary;
using Coordinator = OVMusicLocalStoreCoordinator;
using Ids = std::vector<std::string>;

constexpr const char* kBlue = Library::kBlue;
constexpr const char* kWhat = Library::kWhat;
constexpr const char* kPercent = Library::kPercent;
constexpr const char* kUnderscore = Library::kUnderscore;
constexpr const char* kQuote = Library::kQuote;

class StoreSearchTest : public media::test::MediaLibraryTest {
protected:
    // The lambda only starts the request with the handler that await supplies. Items is the result
    // type for songs and collections alike, so one helper serves both kinds of search.
    Answer search(std::shared_ptr<OVDataStoreItemCollection> collection, bool mediaItems,
                  std::optional<std::string> text) {
        return await<Coordinator::Items>(
            [&](auto handler) { store()->searchItems(collection, mediaItems, text, handler); });
    }

    Answer playlistsContaining(const std::string& media) {
        return await<Coordinator::Collections>(
            [&](auto handler) { store()->fetchPlaylistsContainingItem(media, handler); });
    }
};

TEST_F(StoreSearchTest, SearchTextMatchesNamesLiterallyIgnoringCase) {
    struct Case {
        const char* what;
        const char* collection; // none: the whole store
        // Has no effect when a collection is given: the case "in a playlist, no text" passes false
        // and still expects songs.
        bool mediaItems;
        std::optional<std::string> text;
        Ids expected;
    };
    // These lists are compared unsorted, so their order has to agree with the order that ids()
    // gives.
    const Ids everySong = {kBlue, kWhat, kPercent, kUnderscore, kQuote};
    const Ids everyCollection = {"RootPlaylist", Library::kJazz,    Library::kRoad,
                                 "UpNextQueue",  "UserUpNextQueue", "PreviousItemsQueue"};
    // The expected lists are chosen so that a wrong match shows. If "%" worked as a wildcard it
    // would bring back all five songs instead of kPercent alone, and the same holds for "_" and
    // kUnderscore.
    const std::vector<Case> cases = {
        {"no text: every song", nullptr, true, std::nullopt, everySong},
        {"empty text: every song", nullptr, true, "", everySong},
        {"capitals mid-word", nullptr, true, "WHA", {kWhat}},
        {"a letter in several names", nullptr, true, "o", {kWhat, kUnderscore, kQuote}},
        {"a percent sign is no wildcard", nullptr, true, "%", {kPercent}},
        {"an underscore is no wildcard", nullptr, true, "_", {kUnderscore}},
        {"a quote is just a character", nullptr, true, "'", {kQuote}},
        {"a quote inside a phrase", nullptr, true, "N'T S", {kQuote}},
        {"SQL in the text finds nothing and breaks nothing", nullptr, true, "' OR 1=1 --", {}},
        {"no match: an empty list", nullptr, true, "zzz", {}},
        {"empty text: every collection", nullptr, false, "", everyCollection},
        {"the queue lists can match",
         nullptr,
         false,
         "queue",
         {"UpNextQueue", "UserUpNextQueue", "PreviousItemsQueue"}},
        {"the root can match", nullptr, false, "ROOT", {"RootPlaylist"}},
        {"a playlist by part of its name", nullptr, false, "NIGHT", {Library::kJazz}},
        {"in a playlist, no text: its songs", Library::kJazz, false, std::nullopt, {kBlue, kWhat, kPercent}},
        {"in a playlist, a name in capitals", Library::kJazz, true, "BLUE", {kBlue}},
        {"in a playlist, a percent sign found elsewhere", Library::kRoad, true, "%", {}},
        {"in a playlist, an underscore", Library::kRoad, true, "_", {kUnderscore}},
        {"in a queue list", "UpNextQueue", true, "", {kQuote}},
        {"in an unknown collection", "no-such-playlist", true, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null collection means the whole store. Otherwise the identifier from the table is
        // turned into a collection object first.
        Answer found = search(c.collection ? collection(c.collection) : nullptr, c.mediaItems, c.text);
        EXPECT_FALSE(found.error);
        // The expected side is always a present list, so an answer of none fails even where an
        // empty list is expected.
        EXPECT_EQ(found.ids(), std::optional<Ids>(c.expected));
    }
}

TEST_F(StoreSearchTest, PlaylistsContainingASongLeaveOutTheRootAndTheQueues) {
    // Three additions cover what the fixture lacks: a song that is only in a queue, a song in no
    // collection, and a second playlist sharing kBlue and kQuote with the first ones. Each helper
    // must report no error, or the cases below would mean nothing.
    ASSERT_FALSE(Library::addSong(*store(), "fixture-queued-only", "Queued Only", 9));
    ASSERT_FALSE(Library::link(*store(), "fixture-queued-only", "UserUpNextQueue"));
    ASSERT_FALSE(Library::addSong(*store(), "fixture-loose", "Loose", 9));
    ASSERT_FALSE(Library::addPlaylist(*store(), "fixture-second", "Second", {kBlue, kQuote}, std::nullopt));

    struct Case {
        const char* media;
        // None stands for a song that is not stored, while an empty list stands for a stored song
        // in no user playlist. The comparison keeps the two apart.
        std::optional<Ids> expected;
    };
    const std::vector<Case> cases = {
        {kBlue, Ids{Library::kJazz, "fixture-second"}},  // and the previous-items queue, left out
        {kQuote, Ids{Library::kRoad, "fixture-second"}}, // and the up-next queue, left out
        {kUnderscore, Ids{Library::kRoad}},
        {"fixture-queued-only", Ids{}},
        {"fixture-loose", Ids{}},
        {"not-stored", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        Answer found = playlistsContaining(c.media);
        EXPECT_FALSE(found.error);
        std::optional<Ids> ids = found.ids();
        // Only a present list may be dereferenced; none goes to the comparison as it is.
        if (ids) {
            std::sort(ids->begin(), ids->end()); // a set: any order serves
        }
        // The table is const, so sorting needs a copy.
        std::optional<Ids> expected = c.expected;
        if (expected) {
            std::sort(expected->begin(), expected->end());
        }
        EXPECT_EQ(ids, expected);
    }
}

TEST_F(StoreSearchTest, SyncLookupGivesThePooledItemFromAnyThread) {
    std::shared_ptr<OVMediaItem> first = store()->fetchMediaItemsSync(kPercent);
    // Stops the test here, because the next lines dereference the item.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->identifier(), kPercent);
    EXPECT_EQ(first->name(), "100% Natural");
    // Shared pointers compare by address, so a second item with equal contents would fail. The
    // pool entry checked next has to be this same object too.
    EXPECT_EQ(store()->fetchMediaItemsSync(kPercent), first);
    EXPECT_EQ(store()->poolEntry(kPercent), first);
    EXPECT_EQ(store()->fetchMediaItemsSync("not-stored"), nullptr);

    // The player calls it from the store queue too; that must never wait for the main thread, which is blocked here.
    std::shared_ptr<OVMediaItem> fromStoreQueue;
    std::shared_ptr<Coordinator> coordinator = store();
    // sync returns after the block has run, so the result captured by reference is set before it
    // is compared.
    coordinator->dispatchQueue()->sync([&] { fromStoreQueue = coordinator->fetchMediaItemsSync(kPercent); });
    EXPECT_EQ(fromStoreQueue, first);

    Answer searched = search(nullptr, true, "100%");
    // Comparing an optional with a plain list also fails when the answer is none.
    EXPECT_EQ(searched.ids(), Ids{kPercent});
}

} // namespace
