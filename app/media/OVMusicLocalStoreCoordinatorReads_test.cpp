/*
 * Checks the coordinator's read methods against a fixture library whose songs, playlists and play
 * records are known. Most tests are tables: each case starts one read, waits for its answer and
 * compares the identifiers in order, where an absent list and an empty list are different results.
 * Sort settings are written to the user defaults before a read, since the coordinator consults
 * them when the call is made. The last test covers cancellation, both before the answer is
 * delivered and after it has been queued.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/testsupport/MediaLibraryTest.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Library = media::test::MediaStoreFixtureLibrary;
using Coordinator = OVMusicLocalStoreCoordinator;
using Ids = std::vector<std::string>;
using ItemType = OVMusicLocalStoreItemType;

constexpr const char* kBlue = Library::kBlue;
constexpr const char* kWhat = Library::kWhat;
constexpr const char* kPercent = Library::kPercent;
constexpr const char* kUnderscore = Library::kUnderscore;
constexpr const char* kQuote = Library::kQuote;

class StoreReadsTest : public media::test::MediaLibraryTest {
protected:
    // Replaces the whole stored dictionary, so one case's setting does not carry over into the
    // next. An empty dictionary is passed as a null value, standing for nothing stored.
    static void storeSortTypes(const fnd::Dictionary& sortTypes) {
        fnd::UserDefaults::standardUserDefaults()->setObject("PlaylistSortType",
                                                             sortTypes.empty() ? fnd::Value() : fnd::Value(sortTypes));
    }

    // Runs one collection read to its end and returns what the completion received. The handler is
    // generic because the await helper decides its type.
    Answer collectionItems(std::optional<std::string> identifier) {
        return await<Coordinator::MediaItems>(
            [&](auto handler) { store()->fetchCollectionItems(identifier, handler); });
    }
};

// One row of the table below. An expected value without a list means the completion gets none,
// while an empty list means a playlist that exists but has no songs.
struct CollectionCase {
    const char* what;
    std::optional<std::string> identifier;
    fnd::Dictionary sortTypes;
    std::optional<Ids> expected;
};

// Covers each route through the collection read: no identifier, the fixed views, a playlist in
// each sort order, and the fallbacks for unusable settings. The fixture's songs have different
// orders by name, by date and as added, so a wrong route shows up as a wrong sequence.
TEST_F(StoreReadsTest, CollectionItemsFollowTheViewAndItsSortType) {
    // A playlist whose identifier differs from a fixed view only in case, and one with no members at all.
    ASSERT_FALSE(Library::addPlaylist(*store(), "recently added", "recently added", {kUnderscore}, std::nullopt));
    // Has neither members nor an order list, so it reaches the branch that answers with an empty
    // list.
    ASSERT_FALSE(Library::addPlaylist(*store(), "fixture-empty", "Empty", {}, std::nullopt));

    // The Jazz rows show the three sort types on the same songs: 0 gives percent, blue, what; 1
    // gives what, blue, percent; 2 gives the playlist's own what, percent, blue. A stored 7 is out
    // of range: All Songs then reads by name and Jazz keeps its own order.
    const std::vector<CollectionCase> cases = {
        {"no identifier: every song as added", std::nullopt, {}, Ids{kBlue, kWhat, kPercent, kUnderscore, kQuote}},
        {"All Songs by name when nothing is stored", "All Songs", {}, Ids{kPercent, kBlue, kQuote, kWhat, kUnderscore}},
        {"All Songs newest first", "All Songs", {{"All Songs", 1}}, Ids{kWhat, kUnderscore, kBlue, kQuote, kPercent}},
        {"All Songs as added", "All Songs", {{"All Songs", 2}}, Ids{kBlue, kWhat, kPercent, kUnderscore, kQuote}},
        {"All Songs with a stored 7 reads as by name",
         "All Songs",
         {{"All Songs", 7}},
         Ids{kPercent, kBlue, kQuote, kWhat, kUnderscore}},
        {"All Songs with a stored fraction reads as by name",
         "All Songs",
         {{"All Songs", 1.5}},
         Ids{kPercent, kBlue, kQuote, kWhat, kUnderscore}},
        {"Recently Added newest first", "Recently Added", {}, Ids{kWhat, kUnderscore, kBlue, kQuote, kPercent}},
        {"Recently Played: last play first, never-played left out", "Recently Played", {}, Ids{kBlue, kWhat, kPercent}},
        {"Most Played: highest count first", "Most Played", {}, Ids{kWhat, kPercent, kBlue}},
        {"a playlist in its own order when nothing is stored", Library::kJazz, {}, Ids{kWhat, kPercent, kBlue}},
        {"a playlist by name", Library::kJazz, {{Library::kJazz, 0}}, Ids{kPercent, kBlue, kWhat}},
        {"a playlist newest first", Library::kJazz, {{Library::kJazz, 1}}, Ids{kWhat, kBlue, kPercent}},
        {"a playlist in its own order", Library::kJazz, {{Library::kJazz, 2}}, Ids{kWhat, kPercent, kBlue}},
        {"a playlist with a stored 7 keeps its own order",
         Library::kJazz,
         {{Library::kJazz, 7}},
         Ids{kWhat, kPercent, kBlue}},
        {"another playlist's sort type changes nothing",
         Library::kJazz,
         {{Library::kRoad, 0}},
         Ids{kWhat, kPercent, kBlue}},
        {"an empty order list gives the members", Library::kRoad, {}, Ids{kUnderscore, kQuote}},
        {"a queue list's records are no identifier list: its members", "UpNextQueue", {}, Ids{kQuote}},
        {"another letter case is a playlist, not the fixed view", "recently added", {}, Ids{kUnderscore}},
        {"an empty playlist is an empty list, not none", "fixture-empty", {}, Ids{}},
        {"an unknown playlist in its own order: none", "no-such-playlist", {}, std::nullopt},
        {"an unknown playlist by name: none", "no-such-playlist", {{"no-such-playlist", 0}}, std::nullopt},
    };
    for (const CollectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before the read, because the sort type is looked up while the fetch call is
        // being made.
        storeSortTypes(c.sortTypes);
        Answer answer = collectionItems(c.identifier);
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(answer.ids(), c.expected);
    }
}

// Tests the setting lookup alone, without a fetch. The rows pair the two fallbacks, 0 for All
// Songs and 2 for the rest, with stored values that are absent, in range, out of range or of the
// wrong type. The value true must give 2 for Jazz; read as a number it would give 1.
TEST_F(StoreReadsTest, SortTypeDefaultsAndRange) {
    struct Case {
        const char* identifier;
        fnd::Value stored;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"All Songs", fnd::Value(), 0},    {"Jazz", fnd::Value(), 2},     {"All Songs", fnd::Value(1), 1},
        {"Jazz", fnd::Value(0), 0},        {"Jazz", fnd::Value(7), 2},    {"All Songs", fnd::Value(-1), 0},
        {"All Songs", fnd::Value(2.0), 2}, {"Jazz", fnd::Value(true), 2}, {"all songs", fnd::Value(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + c.stored.description());
        // A null row stands for no entry, so it stores an empty dictionary rather than an entry
        // holding null.
        storeSortTypes(c.stored.isNull() ? fnd::Dictionary{} : fnd::Dictionary{{c.identifier, c.stored}});
        EXPECT_EQ(Coordinator::sortTypeFor(c.identifier), c.expected);
    }
}

// Collects the reads that take a search text, a type or a plain identifier list. Their completions
// differ in item type, so each row is adapted to one common completion and the loop can treat them
// alike.
TEST_F(StoreReadsTest, NameFiltersAndCollectionReads) {
    struct Case {
        const char* what;
        std::function<void(Coordinator&, Coordinator::ItemsCompletion)> start;
        std::optional<Ids> expected;
    };
    // Wraps the common completion for reads that deliver media items. An absent list is passed on
    // as absent, not as an empty one, because the expectations tell the two apart.
    auto media = [](Coordinator::ItemsCompletion done) {
        return [done](std::optional<Coordinator::MediaItems> items, std::optional<fnd::Error> error) {
            done(items ? std::optional<Coordinator::Items>(Coordinator::Items(items->begin(), items->end()))
                       : std::nullopt,
                 error);
        };
    };
    // The same adaptation for reads that deliver collections.
    auto collections = [](Coordinator::ItemsCompletion done) {
        return [done](std::optional<Coordinator::Collections> items, std::optional<fnd::Error> error) {
            done(items ? std::optional<Coordinator::Items>(Coordinator::Items(items->begin(), items->end()))
                       : std::nullopt,
                 error);
        };
    };
    // The rows pin down the text filter: it ignores letter case, matches inside a word, and an
    // empty text filters nothing. They also fix that an empty match is reported as none.
    const std::vector<Case> cases = {
        {"recently played, a name in capitals",
         [&](Coordinator& c, auto done) { c.fetchRecentlyPlayed("BLUE", media(done)); }, Ids{kBlue}},
        {"recently played never lists an unplayed song",
         [&](Coordinator& c, auto done) { c.fetchRecentlyPlayed("Track", media(done)); }, std::nullopt},
        {"most played with an empty text lists every played song",
         [&](Coordinator& c, auto done) { c.fetchMostPlayed("", media(done)); }, Ids{kWhat, kPercent, kBlue}},
        {"recently added songs with a letter mid-word",
         [&](Coordinator& c, auto done) {
             // Already delivers the common item type, so its completion needs no adapter.
             c.fetchRecentlyAdded(ItemType::OVMusicLocalStoreItemTypeMediaItem, "O", done);
         },
         Ids{kWhat, kUnderscore, kQuote}},
        {"recently added collections: every one, the root and the queue lists included",
         [&](Coordinator& c, auto done) {
             // The root and the queue lists are expected here, in contrast to the user playlists
             // row that follows.
             c.fetchRecentlyAdded(ItemType::OVMusicLocalStoreItemTypePlaylist, std::nullopt, done);
         },
         Ids{Library::kRoad, Library::kJazz, "UpNextQueue", "UserUpNextQueue", "PreviousItemsQueue", "RootPlaylist"}},
        {"user playlists leave out the root and the queue lists",
         [&](Coordinator& c, auto done) { c.fetchUserPlaylists(collections(done)); },
         Ids{Library::kJazz, Library::kRoad}},
        {"media by identifiers come in store order",
         [&](Coordinator& c, auto done) {
             // The identifiers are given as quote, missing, blue, but the answer must be blue,
             // quote: this read follows the store's order and drops the unknown one.
             c.fetchMediaItems({kQuote, "missing", kBlue}, media(done));
         },
         Ids{kBlue, kQuote}},
        {"media by unknown identifiers: none",
         [&](Coordinator& c, auto done) { c.fetchMediaItems({"missing"}, media(done)); }, std::nullopt},
        {"sorted media of an unknown collection: none",
         [&](Coordinator& c, auto done) { c.fetchSortedMediaItems("no-such-playlist", 1, media(done)); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer answer = await<Coordinator::Items>([&](auto handler) { c.start(*store(), handler); });
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(answer.ids(), c.expected);
    }
}

// The counterpart of the plain identifier read: here the caller's sequence decides. After the
// table, the test compares object identity, which the identifier lists alone could not show.
TEST_F(StoreReadsTest, OrderedReadsKeepTheListsOrderAndItsDuplicates) {
    struct Case {
        const char* what;
        Ids identifiers;
        std::optional<Ids> expected;
    };
    // The first row asks for four identifiers, one of them unknown, and expects three songs with
    // the first repeated at the end. The last row changes only the letter case or adds a trailing
    // space, and neither may match.
    const std::vector<Case> cases = {
        {"a missing id is skipped, a doubled one comes twice",
         {kWhat, "missing", kBlue, kWhat},
         Ids{kWhat, kBlue, kWhat}},
        {"reverse of the store's order",
         {kQuote, kUnderscore, kPercent, kWhat, kBlue},
         Ids{kQuote, kUnderscore, kPercent, kWhat, kBlue}},
        {"nothing asked: none", {}, std::nullopt},
        {"nothing found: none", {"missing", "also missing"}, std::nullopt},
        {"identifiers are matched exactly", {"FIXTURE-SO-WHAT", std::string(kWhat) + " "}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer answer = await<Coordinator::MediaItems>(
            [&](auto handler) { store()->fetchMediaItemsInOrder(c.identifiers, handler); });
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(answer.ids(), c.expected);
    }

    // One item object per song: a doubled id is the same object, and so is every later read of it.
    Answer doubled = await<Coordinator::MediaItems>([&](auto handler) {
        store()->fetchMediaItemsInOrder({kWhat, kBlue, kWhat}, handler);
    });
    ASSERT_TRUE(doubled.items);
    // The size is asserted before the indexes below are used.
    ASSERT_EQ(doubled.items->size(), 3u);
    // The pointers are compared, not the contents: both places must hold one shared item.
    EXPECT_EQ((*doubled.items)[0], (*doubled.items)[2]);
    EXPECT_EQ((*doubled.items)[0], store()->poolEntry(kWhat));
    Answer all = await<Coordinator::MediaItems>([&](auto handler) { store()->fetchAllMediaItems(handler); });
    ASSERT_TRUE(all.items);
    // In the order the songs were added this song is second, hence index 1. A different read must
    // hand out the same object as the ordered one.
    EXPECT_EQ((*all.items)[1], (*doubled.items)[0]);
}

// Looks up single objects by identifier and kind. The mismatched rows ask for a stored identifier
// under the wrong kind and expect no item and no error, which shows that the lookup does not fall
// back to the other kind.
TEST_F(StoreReadsTest, FetchCollectionByKind) {
    struct Case {
        const char* what;
        std::string identifier;
        ItemType type;
        std::optional<std::string> expectedName;
        bool collection;
    };
    const std::vector<Case> cases = {
        {"a playlist", Library::kJazz, ItemType::OVMusicLocalStoreItemTypePlaylist, Library::kJazzName, true},
        {"the up-next queue as a playlist", "UpNextQueue", ItemType::OVMusicLocalStoreItemTypePlaylist, "UpNextQueue",
         true},
        {"the root", "RootPlaylist", ItemType::OVMusicLocalStoreItemTypePlaylist, "Root", true},
        {"a song", kPercent, ItemType::OVMusicLocalStoreItemTypeMediaItem, "100% Natural", false},
        {"a song asked for as a playlist: none", kPercent, ItemType::OVMusicLocalStoreItemTypePlaylist, std::nullopt,
         false},
        {"a playlist asked for as a song: none", Library::kJazz, ItemType::OVMusicLocalStoreItemTypeMediaItem,
         std::nullopt, false},
        {"unknown: none", "missing", ItemType::OVMusicLocalStoreItemTypeMediaItem, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The results live in shared pointers that the completion copies, so it can write through
        // them without holding references to this loop's locals.
        auto calls = std::make_shared<int>(0);
        auto found = std::make_shared<std::shared_ptr<OVDataStoreItem>>();
        auto error = std::make_shared<std::optional<fnd::Error>>();
        store()->fetchCollection(c.identifier, c.type,
                                 [=](std::shared_ptr<OVDataStoreItem> item, std::optional<fnd::Error> failed) {
                                     ++*calls;
                                     *found = std::move(item);
                                     *error = std::move(failed);
                                 });
        ASSERT_TRUE(home_.waitFor([&] { return *calls > 0; }));
        // The wait ends at the first call; settling afterwards gives a second call the chance to
        // show up before the count is compared.
        home_.settle();
        EXPECT_EQ(*calls, 1);
        EXPECT_FALSE(*error);
        if (!c.expectedName) {
            EXPECT_EQ(*found, nullptr);
            // Nothing was found, as expected, so there is no item whose properties could be
            // checked.
            continue;
        }
        ASSERT_NE(*found, nullptr);
        EXPECT_EQ((*found)->identifier(), c.identifier);
        EXPECT_EQ((*found)->name(), *c.expectedName);
        EXPECT_EQ((*found)->isCollection(), c.collection);
        // The delivered item must be the pooled one, not a separate copy for this request.
        EXPECT_EQ(*found, store()->poolEntry(c.identifier));
    }
}

// Cancelling silences the completion but does not stop the read. The pool is the witness: it is
// empty at the start of each case, so an item in it afterwards proves that the queued work ran.
TEST_F(StoreReadsTest, ACancelledRequestStaysSilentButItsWorkRuns) {
    struct Case {
        const char* what;
        std::function<Coordinator::Request(Coordinator&, const std::shared_ptr<int>&)> start;
    };
    // Takes any arguments, so one counter fits completions of every signature used in the table.
    auto count = [](const std::shared_ptr<int>& calls) { return [calls](auto&&...) { ++*calls; }; };
    const std::vector<Case> cases = {
        {"all media", [&](Coordinator& c, const auto& calls) { return c.fetchAllMediaItems(count(calls)); }},
        {"a playlist's own order",
         [&](Coordinator& c, const auto& calls) { return c.fetchCollectionItems(Library::kJazz, count(calls)); }},
        {"ordered media",
         [&](Coordinator& c, const auto& calls) { return c.fetchMediaItemsInOrder({kBlue}, count(calls)); }},
        {"one collection",
         [&](Coordinator& c, const auto& calls) {
             return c.fetchCollection(Library::kRoad, ItemType::OVMusicLocalStoreItemTypePlaylist, count(calls));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        home_.relaunch(); // an empty pool, so the work shows in it
        ASSERT_EQ(store()->poolEntry(kBlue), nullptr);
        ASSERT_EQ(store()->poolEntry(Library::kRoad), nullptr);
        auto calls = std::make_shared<int>(0);
        Coordinator::Request request = c.start(*store(), calls);
        // Cancelled before the main queue is pumped, so the flag is already set when the answer is
        // examined there.
        request->setIsCancelled(true);
        home_.settle();
        // Lets an answer that is still queued run; the count below would otherwise prove nothing
        // about it.
        home_.pumpMainQueue();
        EXPECT_EQ(*calls, 0);
        // Either entry will do: the first three cases load songs, while the last loads only the
        // Road playlist.
        EXPECT_TRUE(store()->poolEntry(kBlue) || store()->poolEntry(Library::kRoad));
    }

    // Cancelled after the answer was already queued for the main thread: still dropped.
    auto calls = std::make_shared<int>(0);
    Coordinator::Request request = store()->fetchAllMediaItems(count(calls));
    // An empty block run synchronously behind the fetch returns only once the fetch is done. Its
    // answer is then waiting on the main queue, and cancelling now tests the check made at
    // delivery.
    store()->dispatchQueue()->sync([] {});
    request->setIsCancelled(true);
    home_.pumpMainQueue();
    EXPECT_EQ(*calls, 0);
}

} // namespace
