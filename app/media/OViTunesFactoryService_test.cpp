/*
 * Drives the factory service against a scripted library whose reads can be held at a gate, so that
 * requests and cache clears fall at a known point of a read. The library's read counts tell a
 * shared or kept answer from a new read. The gated tests close the gate, send requests, wait until
 * a read is held, then open the gate and wait for the answers, which arrive on the main queue.
 */
#include "app/media/OViTunesFactoryService.h"

#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/media/testsupport/GatedMusicLibrary.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>

namespace {

using media::LibraryMediaItem;
using media::LibraryPlaylist;
using media::test::GatedMusicLibrary;
using Playlists = OViTunesFactoryService::Playlists;

// Passes the playable check as it stands: it has a file location and is neither in the cloud nor
// protected. Tests that need a rejected item change one property of it.
LibraryMediaItem song(uint64_t persistentID, const std::string& title) {
    LibraryMediaItem item;
    item.persistentID = persistentID;
    item.title = title;
    item.location = fnd::Url::fileURLWithPath("/music/" + title + ".mp3");
    item.totalTime = 180'000;
    return item;
}

LibraryPlaylist playlist(uint64_t persistentID, const std::string& name, int64_t kind,
                         std::vector<uint64_t> items = {}) {
    LibraryPlaylist list;
    list.persistentID = persistentID;
    list.name = name;
    list.distinguishedKind = kind;
    list.items = std::move(items);
    return list;
}

// No answer and an empty answer both give no names, so a test that must tell them apart has to
// check the optional itself.
std::vector<std::string> namesOf(const std::optional<OViTunesItemCollection::Items>& items) {
    std::vector<std::string> names;
    for (const auto& item : items.value_or(OViTunesItemCollection::Items{})) {
        names.push_back(item->name());
    }
    return names;
}

std::vector<std::string> namesOf(const std::optional<Playlists>& playlists) {
    std::vector<std::string> names;
    for (const auto& list : playlists.value_or(Playlists{})) {
        names.push_back(list->name());
    }
    return names;
}

class ITunesFactoryServiceTest : public ::testing::Test {
protected:
    // The songs collection a request answers, awaited on the main queue.
    std::shared_ptr<OViTunesItemCollection> fetchSongs(OViTunesFactoryService& service) {
        // A separate flag is needed because a null collection is a valid answer and could not end
        // the wait.
        bool answered = false;
        std::shared_ptr<OViTunesItemCollection> songs;
        service.fetchAllSongs([&](std::shared_ptr<OViTunesItemCollection> result) {
            answered = true;
            songs = std::move(result);
        });
        EXPECT_TRUE(fnd::test::eventually([&] { return answered; }));
        return songs;
    }

    std::optional<Playlists> fetchPlaylists(OViTunesFactoryService& service) {
        bool answered = false;
        std::optional<Playlists> playlists;
        service.fetchPlaylists([&](std::optional<Playlists> result) {
            answered = true;
            playlists = std::move(result);
        });
        EXPECT_TRUE(fnd::test::eventually([&] { return answered; }));
        return playlists;
    }

    // Three songs and one playlist of the Music kind that holds them all. Reads pass freely until
    // a test closes the gate.
    std::shared_ptr<GatedMusicLibrary> library_ = std::make_shared<GatedMusicLibrary>(
        std::vector<LibraryMediaItem>{song(1, "Alpha"), song(2, "Bravo"), song(3, "Lovely Day")},
        std::vector<LibraryPlaylist>{playlist(10, "Music", 3, {1, 2, 3})});
};

TEST_F(ITunesFactoryServiceTest, ConcurrentSongRequestsShareOneReadAndAnswerInCallOrder) {
    auto service = OViTunesFactoryService::make(library_);
    // Closed before the first request; otherwise the read could finish early and later callers
    // would get the kept songs instead of joining the read.
    library_->closeGate();
    std::vector<int> order;
    std::vector<std::shared_ptr<OViTunesItemCollection>> answers;
    bool onMain = true;
    for (int caller = 1; caller <= 3; ++caller) {
        service->fetchAllSongs([&, caller](std::shared_ptr<OViTunesItemCollection> songs) {
            onMain = onMain && fnd::DispatchQueue::isMainThread();
            order.push_back(caller);
            answers.push_back(std::move(songs));
        });
    }
    ASSERT_TRUE(library_->waitForHeldReads());
    // All three requests are already queued on the serial songs queue, so they run ahead of the
    // step that ends the read: caller 1 starts it, callers 2 and 3 join it.
    library_->openGate();
    ASSERT_TRUE(fnd::test::eventually([&] { return order.size() == 3; }));

    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(answers[0]);
    // Compares pointers: the callers share one collection, not copies with the same songs.
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0], answers[2]);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(library_->itemReads(), 1);
    EXPECT_EQ(answers[0]->name(), OViTunesFactoryService::kSongsCollectionName);
    EXPECT_EQ(namesOf(answers[0]->itemCollection()), (std::vector<std::string>{"Alpha", "Bravo", "Lovely Day"}));
}

TEST_F(ITunesFactoryServiceTest, SongsAreKeptUntilTheCacheIsCleared) {
    auto service = OViTunesFactoryService::make(library_);
    std::shared_ptr<OViTunesItemCollection> first = fetchSongs(*service);
    ASSERT_TRUE(first);
    EXPECT_EQ(fetchSongs(*service), first);
    EXPECT_EQ(service->cachedSongs(), first);
    // Two fetches and a look at the cache have cost one read.
    EXPECT_EQ(library_->itemReads(), 1);

    service->clearSongsCache();
    std::shared_ptr<OViTunesItemCollection> second = fetchSongs(*service);
    ASSERT_TRUE(second);
    // The library has not changed, so the songs are alike. The identifier, made anew for each
    // collection, shows that a second one was built.
    EXPECT_NE(second->identifier(), first->identifier());
    EXPECT_EQ(library_->itemReads(), 2);
}

TEST_F(ITunesFactoryServiceTest, AReadOverTakenByAClearAnswersItsCallersButIsNotKept) {
    auto service = OViTunesFactoryService::make(library_);
    library_->closeGate();
    std::shared_ptr<OViTunesItemCollection> stale;
    std::shared_ptr<OViTunesItemCollection> joined;
    service->fetchAllSongs([&](std::shared_ptr<OViTunesItemCollection> songs) { stale = std::move(songs); });
    // Once a read is held, the request step has run and noted its generation, so the clear below
    // is sure to come after it.
    ASSERT_TRUE(library_->waitForHeldReads());

    // The library changes while the read is held, and the cache is cleared for it.
    library_->script({song(1, "Alpha"), song(4, "Delta")}, {});
    ASSERT_TRUE(library_->reloadData());
    // Queued before the gate opens, so it runs before the step that ends the read. The read
    // carries generation 0 while the service has moved on to 1, so the result is answered but not
    // stored.
    service->clearSongsCache();
    library_->openGate();
    ASSERT_TRUE(fnd::test::eventually([&] { return stale != nullptr; }));
    // The held read had taken its list before the reload, hence the three old songs.
    EXPECT_EQ(namesOf(stale->itemCollection()), (std::vector<std::string>{"Alpha", "Bravo", "Lovely Day"}));

    std::shared_ptr<OViTunesItemCollection> fresh = fetchSongs(*service);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(namesOf(fresh->itemCollection()), (std::vector<std::string>{"Alpha", "Delta"}));
    EXPECT_EQ(fetchSongs(*service), fresh);
    // One read for the overtaken answer and one for the fresh songs; the repeated fetch came from
    // the cache.
    EXPECT_EQ(library_->itemReads(), 2);

    // A request made after a clear does not join the read that was in flight before it.
    library_->closeGate();
    service->clearSongsCache();
    service->fetchAllSongs([&](std::shared_ptr<OViTunesItemCollection> songs) { stale = std::move(songs); });
    // The serial read queue can hold just one read at a time, so 2 is a running total: the read
    // held at the start of the test, then this one.
    ASSERT_TRUE(library_->waitForHeldReads(2));
    library_->script({song(5, "Echo")}, {});
    ASSERT_TRUE(library_->reloadData());
    service->clearSongsCache();
    // The clear dropped the read in flight, so this request starts its own, which waits behind the
    // held one on the serial read queue.
    service->fetchAllSongs([&](std::shared_ptr<OViTunesItemCollection> songs) { joined = std::move(songs); });
    library_->openGate();
    // Waiting for the later read is enough: the held one ends first, so the completion that writes
    // to stale has run by then too.
    ASSERT_TRUE(fnd::test::eventually([&] { return joined != nullptr; }));
    EXPECT_EQ(namesOf(joined->itemCollection()), (std::vector<std::string>{"Echo"}));
}

TEST_F(ITunesFactoryServiceTest, OnlyPlayableSongsAreListed) {
    struct Case {
        const char* title;
        void (*change)(LibraryMediaItem&);
    };
    // Each change spoils one property of a song that would otherwise be listed, so a case that
    // slips through points to its own rule.
    const std::vector<Case> cases = {
        {"cloud", [](LibraryMediaItem& item) { item.isCloud = true; }},
        {"protected", [](LibraryMediaItem& item) { item.isDRMProtected = true; }},
        {"unlocated", [](LibraryMediaItem& item) { item.location.reset(); }},
        {"film", [](LibraryMediaItem& item) { item.mediaKind = media::kLibraryMediaKindMovie; }},
        {"music video", [](LibraryMediaItem& item) { item.mediaKind = media::kLibraryMediaKindMusicVideo; }},
        {"podcast", [](LibraryMediaItem& item) { item.mediaKind = 4; }},
    };
    std::vector<LibraryMediaItem> items = {song(1, "kept first")};
    // Counts from 101, clear of the two kept songs' identifiers 1 and 2.
    uint64_t persistentID = 100;
    for (const Case& c : cases) {
        LibraryMediaItem item = song(++persistentID, c.title);
        c.change(item);
        items.push_back(item);
    }
    // A good song after the rejected ones shows that the read goes on past them and keeps the
    // library's order.
    items.push_back(song(2, "kept last"));
    auto service = OViTunesFactoryService::make(
        std::make_shared<media::ScriptedMusicLibrary>(items, std::vector<LibraryPlaylist>{}));

    EXPECT_EQ(namesOf(fetchSongs(*service)->itemCollection()), (std::vector<std::string>{"kept first", "kept last"}));
}

TEST_F(ITunesFactoryServiceTest, PlaylistsOfMusicKindsAreListedInLibraryOrderByExactName) {
    const std::vector<LibraryPlaylist> lists = {
        playlist(1, "Mine", 0),      playlist(2, "Music", 3),          playlist(3, "Nineties", 42),
        playlist(4, "Podcasts", 44), playlist(5, "Films", 46),         playlist(6, "Classics", 48),
        playlist(7, "Library", 0),   playlist(8, "Music Videos", 0),   playlist(9, "library", 0),
        playlist(10, "Library", 3),  playlist(11, "music videos", 48),
    };
    auto service = OViTunesFactoryService::make(
        std::make_shared<media::ScriptedMusicLibrary>(std::vector<LibraryMediaItem>{}, lists));

    // Kinds 44 and 46 are dropped, and "Library" is dropped under kind 0 as well as kind 3.
    // "library" and "music videos" stay because the name check minds letter case. The Music list,
    // kind 3, comes out named "Songs".
    EXPECT_EQ(namesOf(fetchPlaylists(*service)),
              (std::vector<std::string>{"Mine", "Songs", "Nineties", "Classics", "library", "music videos"}));
}

TEST_F(ITunesFactoryServiceTest, PlaylistRequestsShareAReadInFlightButAreNeverKept) {
    auto service = OViTunesFactoryService::make(library_);
    library_->closeGate();
    std::vector<int> order;
    for (int caller = 1; caller <= 2; ++caller) {
        service->fetchPlaylists([&, caller](std::optional<Playlists> lists) {
            EXPECT_EQ(namesOf(lists), (std::vector<std::string>{"Songs"}));
            order.push_back(caller);
        });
    }
    ASSERT_TRUE(library_->waitForHeldReads());
    library_->openGate();
    ASSERT_TRUE(fnd::test::eventually([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(library_->playlistReads(), 1);

    // The earlier read has ended and its result was not kept, so this request must read again.
    fetchPlaylists(*service);
    EXPECT_EQ(library_->playlistReads(), 2);
}

TEST_F(ITunesFactoryServiceTest, WithoutALibrarySongsAreNoneAndPlaylistsEmptyEveryTime) {
    auto service = OViTunesFactoryService::make(nullptr);
    // The second round matters for songs: a null result counts as nothing kept, so the request
    // goes through the whole read path again and must still be answered.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(fetchSongs(*service));
        std::optional<Playlists> lists = fetchPlaylists(*service);
        // The optional holds an empty list here; an optional without a value is the answer when
        // the service itself is gone.
        ASSERT_TRUE(lists);
        EXPECT_TRUE(lists->empty());
    }
    bool searched = false;
    service->searchSongs("a", [&](std::optional<OViTunesFactoryService::Items> found) {
        EXPECT_FALSE(found);
        searched = true;
    });
    bool looked = false;
    service->findMusicPlaylist([&](std::shared_ptr<OViTunesPlaylistCollection> found) {
        EXPECT_FALSE(found);
        looked = true;
    });
    EXPECT_TRUE(fnd::test::eventually([&] { return searched && looked; }));
}

TEST_F(ITunesFactoryServiceTest, SearchIgnoresLetterCaseAndFindsTheMusicPlaylistByKind) {
    // The names mislead on purpose: list 20 is called "Music" but is a plain one, while list 21 is
    // of the Music kind under another name.
    library_->script({song(1, "Alpha"), song(2, "GLOVES"), song(3, "Lovely Day"), song(4, "Zulu")},
                     {playlist(20, "Music", 0), playlist(21, "All", 3)});
    ASSERT_TRUE(library_->reloadData());
    auto service = OViTunesFactoryService::make(library_);

    std::optional<OViTunesFactoryService::Items> found;
    std::optional<OViTunesFactoryService::Items> none;
    std::shared_ptr<OViTunesPlaylistCollection> music;
    bool answered = false;
    // "LOV" sits inside "GLOVES" and at the start of "Lovely Day"; the other two names lack it.
    service->searchSongs("LOV", [&](std::optional<OViTunesFactoryService::Items> items) { found = std::move(items); });
    service->searchSongs("nothing like it",
                         [&](std::optional<OViTunesFactoryService::Items> items) { none = std::move(items); });
    service->findMusicPlaylist([&](std::shared_ptr<OViTunesPlaylistCollection> list) {
        music = std::move(list);
        answered = true;
    });
    ASSERT_TRUE(fnd::test::eventually([&] { return found && none && answered; }));

    EXPECT_EQ(namesOf(found), (std::vector<std::string>{"GLOVES", "Lovely Day"}));
    // A search without a match still answers, with an empty list, which is why the wait above can
    // test the optional.
    EXPECT_TRUE(none->empty());
    ASSERT_TRUE(music);
    EXPECT_EQ(music->identifier(), "21");

    // No cache clear is needed after this change, since playlists are read anew for each request
    // that finds no read in flight.
    library_->script({}, {playlist(20, "Music", 0)});
    ASSERT_TRUE(library_->reloadData());
    answered = false;
    service->findMusicPlaylist([&](std::shared_ptr<OViTunesPlaylistCollection> list) {
        EXPECT_FALSE(list);
        answered = true;
    });
    EXPECT_TRUE(fnd::test::eventually([&] { return answered; }));
}

} // namespace
