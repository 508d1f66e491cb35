#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/OVDefaultItemCollection.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "platform/foundation/DispatchQueue.h"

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

template <class Items> std::optional<Ids> identifiersOf(const std::optional<Items>& items) {
    if (!items) {
        return std::nullopt;
    }
    Ids ids;
    for (const auto& item : *items) {
        ids.push_back(item ? item->identifier() : "<null>");
    }
    return ids;
}

class StoreSearchTest : public testing::Test {
protected:
    void SetUp() override {
        std::optional<fnd::Error> failed = Library::write(*store());
        ASSERT_FALSE(failed) << failed->localizedDescription();
    }

    std::shared_ptr<Coordinator> store() { return home_.coordinator(); }

    static std::shared_ptr<OVDataStoreItemCollection> playlist(const std::string& identifier) {
        auto collection = std::make_shared<OVDefaultItemCollection>();
        collection->setIdentifier(identifier);
        return collection;
    }

    struct Found {
        int calls = 0;
        std::optional<Ids> ids;
        std::optional<fnd::Error> error;
    };

    Found search(std::shared_ptr<OVDataStoreItemCollection> collection, bool mediaItems,
                 std::optional<std::string> text) {
        auto found = std::make_shared<Found>();
        store()->searchItems(std::move(collection), mediaItems, std::move(text),
                             [found](std::optional<Coordinator::Items> items, std::optional<fnd::Error> error) {
                                 ++found->calls;
                                 found->ids = identifiersOf(items);
                                 found->error = std::move(error);
                             });
        EXPECT_TRUE(home_.waitFor([&] { return found->calls > 0; }));
        home_.settle();
        EXPECT_EQ(found->calls, 1);
        return *found;
    }

    Found playlistsContaining(const std::string& media) {
        auto found = std::make_shared<Found>();
        store()->fetchPlaylistsContainingItem(
            media, [found](std::optional<Coordinator::Collections> items, std::optional<fnd::Error> error) {
                ++found->calls;
                found->ids = identifiersOf(items);
                found->error = std::move(error);
            });
        EXPECT_TRUE(home_.waitFor([&] { return found->calls > 0; }));
        home_.settle();
        EXPECT_EQ(found->calls, 1);
        return *found;
    }

    media::test::MediaStoreTestHome home_;
};

TEST_F(StoreSearchTest, SearchTextMatchesNamesLiterallyIgnoringCase) {
    struct Case {
        const char* what;
        const char* collection; // none: the whole store
        bool mediaItems;
        std::optional<std::string> text;
        Ids expected;
    };
    const Ids everySong = {kBlue, kWhat, kPercent, kUnderscore, kQuote};
    const Ids everyCollection = {"RootPlaylist", Library::kJazz,    Library::kRoad,
                                 "UpNextQueue",  "UserUpNextQueue", "PreviousItemsQueue"};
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
        Found found = search(c.collection ? playlist(c.collection) : nullptr, c.mediaItems, c.text);
        EXPECT_FALSE(found.error);
        EXPECT_EQ(found.ids, std::optional<Ids>(c.expected));
    }
}

TEST_F(StoreSearchTest, PlaylistsContainingASongLeaveOutTheRootAndTheQueues) {
    ASSERT_FALSE(Library::addSong(*store(), "fixture-queued-only", "Queued Only", 9));
    ASSERT_FALSE(Library::link(*store(), "fixture-queued-only", "UserUpNextQueue"));
    ASSERT_FALSE(Library::addSong(*store(), "fixture-loose", "Loose", 9));
    ASSERT_FALSE(Library::addPlaylist(*store(), "fixture-second", "Second", {kBlue, kQuote}, std::nullopt));

    struct Case {
        const char* media;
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
        Found found = playlistsContaining(c.media);
        EXPECT_FALSE(found.error);
        std::optional<Ids> ids = found.ids;
        if (ids) {
            std::sort(ids->begin(), ids->end()); // a set: any order serves
        }
        std::optional<Ids> expected = c.expected;
        if (expected) {
            std::sort(expected->begin(), expected->end());
        }
        EXPECT_EQ(ids, expected);
    }
}

TEST_F(StoreSearchTest, SyncLookupGivesThePooledItemFromAnyThread) {
    std::shared_ptr<OVMediaItem> first = store()->fetchMediaItemsSync(kPercent);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->identifier(), kPercent);
    EXPECT_EQ(first->name(), "100% Natural");
    EXPECT_EQ(store()->fetchMediaItemsSync(kPercent), first);
    EXPECT_EQ(store()->poolEntry(kPercent), first);
    EXPECT_EQ(store()->fetchMediaItemsSync("not-stored"), nullptr);

    // The player calls it from the store queue too; that must never wait for the main thread, which is blocked here.
    std::shared_ptr<OVMediaItem> fromStoreQueue;
    std::shared_ptr<Coordinator> coordinator = store();
    coordinator->dispatchQueue()->sync([&] { fromStoreQueue = coordinator->fetchMediaItemsSync(kPercent); });
    EXPECT_EQ(fromStoreQueue, first);

    Found searched = search(nullptr, true, "100%");
    ASSERT_TRUE(searched.ids);
    EXPECT_EQ(*searched.ids, Ids{kPercent});
}

} // namespace
