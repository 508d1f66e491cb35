/*
 * Drives the editing half of the local library view model and checks what an edit leaves behind:
 * the calls recorded by the delegate, in order, and the contents of the store. The fixture wraps
 * the store's asynchronous reads in helpers that wait for the answer, so a test reads as a plain
 * sequence of edits and comparisons. The delegate's record is cleared before an edit where lines
 * from opening a list would mix in. Where silence is expected after store work, pending work is
 * settled first. Partial failures are built by hand and passed to batchOutcome or to the protected
 * end methods, which a subclass makes reachable.
 */
#include "app/browser/OVLocalLibraryVM.h"

#include "app/browser/testsupport/LocalLibraryVMTest.h"
#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/music/OVMusicPlayerQueue.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

namespace {

using Library = media::test::MediaStoreFixtureLibrary;
using Coordinator = OVMusicLocalStoreCoordinator;
using browser::test::LocalLibraryVMTest;
using Ids = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Reads lists back from the store and not from the view model, so a check of the stored result
// does not lean on the code under test.
class LocalLibraryEditingTest : public LocalLibraryVMTest {
protected:
    // The user's playlists as the store now lists them.
    Ids storedPlaylists() {
        // The optional tells "answered" from "answered with nothing", so the wait ends once the
        // callback has run. A failed read comes back as an empty list and shows up in the caller's
        // comparison.
        std::optional<Ids> found;
        store()->fetchUserPlaylists([&](std::optional<Coordinator::Collections> lists, std::optional<fnd::Error>) {
            found.emplace();
            for (const auto& list : lists.value_or(Coordinator::Collections{})) {
                found->push_back(list->identifier());
            }
        });
        EXPECT_TRUE(home_.waitFor([&] { return found.has_value(); }));
        return found.value_or(Ids{});
    }
    Ids songsOf(const std::string& list) {
        std::optional<Ids> found;
        // Uses the same store read as addThenReread, so the identifiers come in the order in which
        // that method would hand the songs to the column.
        store()->fetchSmartCollections(list, [&](auto items, auto) { found = ids(items); });
        EXPECT_TRUE(home_.waitFor([&] { return found.has_value(); }));
        return found.value_or(Ids{});
    }
    OVLibraryItems songItems(const Ids& identifiers) {
        OVLibraryItems items;
        for (const std::string& identifier : identifiers) {
            // A song the store does not have is reported here by its identifier; otherwise a null
            // entry would go into the edit and fail later in a less clear way.
            items.push_back(store()->fetchMediaItemsSync(identifier));
            EXPECT_TRUE(items.back()) << identifier;
        }
        return items;
    }
    // Pumps until the delegate's last line is `line`.
    bool waitForLast(const std::string& line) {
        // Looks at the newest line alone, for a call that ends a sequence. The test for an empty
        // record comes first because back() needs an element.
        return home_.waitFor([&] { return !delegate->calls().empty() && delegate->calls().back() == line; });
    }
};

// The new playlist is expected last, behind the two the library starts with, both in the store's
// listing and in the stored order of the root.
TEST_F(LocalLibraryEditingTest, CreatedPlaylistsGoUnderTheRoot) {
    std::shared_ptr<OVDataStoreItemCollection> made;
    std::optional<fnd::Error> error;
    bool answered = false;
    vm->createPlaylist("Evening", [&](auto playlist, auto failure) {
        made = playlist;
        error = failure;
        answered = true;
    });
    ASSERT_TRUE(home_.waitFor([&] { return answered; }));
    ASSERT_TRUE(made) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(made->name(), "Evening");
    // A UUID in text form has 36 characters: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(made->identifier().size(), 36u);
    EXPECT_EQ(storedPlaylists(), (Ids{Library::kJazz, Library::kRoad, made->identifier()}));
    EXPECT_EQ(file().order(Coordinator::kRootPlaylist), (Ids{Library::kJazz, Library::kRoad, made->identifier()}));
}

// Uses a new store instead of the fixture's, so the playlist has to arrive by createPlaylist's
// second insertion: the first gets no answer without a root, and the empty addition then makes
// one.
TEST(LocalLibraryEditingFreshStore, TheFirstPlaylistOfANewLibraryIsStored) {
    media::test::MediaStoreTestHome home;
    OVLocalLibraryVM::Services services;
    services.storeCoordinator = home.coordinator();
    services.musicQueue = std::make_shared<OVMusicPlayerQueue>();
    auto vm = std::make_shared<OVLocalLibraryVM>(services);
    std::shared_ptr<OVDataStoreItemCollection> made;
    bool answered = false;
    vm->createPlaylist("First", [&](auto playlist, auto) {
        made = playlist;
        answered = true;
    });
    ASSERT_TRUE(home.waitFor([&] { return answered; }));
    ASSERT_TRUE(made) << "a library without a root still takes a playlist";
    std::optional<size_t> count;
    // A failed read counts as 0, so it fails the comparison below instead of letting the wait run
    // out.
    home.coordinator()->fetchUserPlaylists([&](auto lists, auto) { count = lists ? lists->size() : 0; });
    ASSERT_TRUE(home.waitFor([&] { return count.has_value(); }));
    EXPECT_EQ(*count, 1u);
    home.settle();
}

// Takes three names down three paths: the present name makes no calls, an empty one is refused by
// the view model, and a new one goes to the store. The two that report do so in the same order.
TEST_F(LocalLibraryEditingTest, RenamingReportsThroughTheDelegate) {
    auto jazz = rootItem(Library::kJazz);
    delegate->clear();
    vm->renamePlaylist(jazz, Library::kJazzName);
    // Silence cannot be waited for, so pending work is let through before the record is checked.
    home_.settle();
    EXPECT_TRUE(delegate->calls().empty()) << "the same name changes nothing";

    vm->renamePlaylist(jazz, "");
    // Compared without a wait, because the empty name is refused inside the call and the closing
    // reports run on the spot.
    EXPECT_EQ(delegate->calls(),
              (Lines{"willRenamePlaylist(" + std::string(Library::kJazz) + ")",
                     "didFinishRenaming(" + std::string(Library::kJazz) + ")",
                     "renameFailed(" + std::string(Library::kJazz) + ",OVStoreParameterErrorDomain 304)",
                     "reloadItem(" + std::string(Library::kJazz) + ")"}));

    delegate->clear();
    vm->renamePlaylist(jazz, "Late Jazz");
    // reloadItem ends the sequence, so once it is recorded the whole of it can be compared.
    ASSERT_TRUE(waitForCalls("reloadItem"));
    EXPECT_EQ(delegate->calls(), (Lines{"willRenamePlaylist(" + std::string(Library::kJazz) + ")",
                                        "didFinishRenaming(" + std::string(Library::kJazz) + ")",
                                        "playlistRenamed(" + std::string(Library::kJazz) + ")",
                                        "reloadItem(" + std::string(Library::kJazz) + ")"}));
    EXPECT_EQ(file().value("OVMediaCollection", Library::kJazz, "name").stringValue(), "Late Jazz");
}

TEST_F(LocalLibraryEditingTest, DeletingPlaylistsAsksFirst) {
    auto jazz = rootItem(Library::kJazz);
    auto road = rootItem(Library::kRoad);
    delegate->clear();
    // An answer other than 0 cancels: the question stays the one recorded call, and both playlists
    // are still stored.
    delegate->playlistDeletionAnswer = 1;
    vm->deletePlaylists({jazz, road});
    home_.settle();
    EXPECT_EQ(delegate->calls(),
              (Lines{"confirmPlaylistDeletion([" + std::string(Library::kJazz) + "," + Library::kRoad + "])"}));
    EXPECT_EQ(storedPlaylists(), (Ids{Library::kJazz, Library::kRoad}));

    delegate->clear();
    delegate->playlistDeletionAnswer = 0;
    vm->deletePlaylists({jazz});
    ASSERT_TRUE(waitForCalls("playlistsDeleted"));
    // A failure would be reported after playlistsDeleted, so the test settles before it compares
    // the exact record.
    home_.settle();
    const std::string list = "[" + std::string(Library::kJazz) + "]";
    EXPECT_EQ(delegate->calls(), (Lines{"confirmPlaylistDeletion(" + list + ")", "willDeletePlaylists(" + list + ")",
                                        "didFinishDeletingPlaylists(" + list + ")", "playlistsDeleted(" + list + ")"}));
    EXPECT_EQ(storedPlaylists(), (Ids{Library::kRoad}));
}

// Tests the split by itself, without a store: the same three items are sent in each case and just
// the error changes.
TEST(LocalLibraryBatchOutcome, TheFailureMapAgainstWhatWasSent) {
    auto item = [](const char* identifier) -> OVLibraryItem { return media::test::OVTestMedia::make(identifier); };
    const OVLibraryItems three{item("a"), item("b"), item("c")};
    auto failed = [](std::vector<const char*> identifiers) {
        fnd::Value map = fnd::Value::dictionary();
        for (const char* identifier : identifiers) {
            // batchOutcome looks for the key and never at the value, so the text stored here has
            // no effect on the outcome.
            map.set(identifier, fnd::Value("gone"));
        }
        return fnd::Error("OVRemoveMediaItemsFail", 310, map);
    };
    using Outcome = OVLocalLibraryVM::BatchOutcome;
    struct Case {
        const char* name;
        std::optional<fnd::Error> error;
        Outcome expected;
    };
    // The fourth case has as many map entries as items sent, three, yet a and b alone match, so
    // failed is 2 of 3 and the outcome is partlyFailed. In the last case there are no names to
    // count; failed stays 0, which must not read as a complete failure.
    const std::vector<Case> cases{
        {"no error", std::nullopt, Outcome::succeeded},
        {"one of three", failed({"b"}), Outcome::partlyFailed},
        {"all three", failed({"a", "b", "c"}), Outcome::allFailed},
        {"an entry for something not sent", failed({"a", "b", "x"}), Outcome::partlyFailed},
        {"an error without a map", fnd::Error::make("OVMediaItemsFetchFail", 306, "broken"), Outcome::partlyFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVLocalLibraryVM::batchOutcome(c.error, three), c.expected);
    }
}

// The view model with the ends of its batch operations reachable, as if the store had answered.
class BatchEndsVM : public OVLocalLibraryVM {
public:
    using OVLocalLibraryVM::finishAddition;
    using OVLocalLibraryVM::finishPlaylistDeletion;
    using OVLocalLibraryVM::finishRemoval;
    using OVLocalLibraryVM::OVLocalLibraryVM;
};

// Calls the end methods directly with errors made by hand, so a batch in which one item of two
// failed can be tested without making the store fail.
TEST_F(LocalLibraryEditingTest, FailureMapsReportSuccessAndFailureApart) {
    OVLocalLibraryVM::Services services;
    services.storeCoordinator = store();
    services.musicQueue = queue;
    auto ends = std::make_shared<BatchEndsVM>(services);
    // This second view model shares the fixture's delegate, store and queue, so its calls land in
    // the same record.
    ends->setDelegate(delegate);
    auto item = [](const char* identifier) -> OVLibraryItem { return media::test::OVTestMedia::make(identifier); };
    const OVLibraryItems sent{item("a"), item("b")};
    auto failing = [](std::vector<const char*> identifiers) -> std::optional<fnd::Error> {
        fnd::Value map = fnd::Value::dictionary();
        for (const char* identifier : identifiers) {
            map.set(identifier, fnd::Value("gone"));
        }
        return fnd::Error("OVRemoveMediaItemsFail", 310, map);
    };
    struct Case {
        const char* name;
        std::optional<fnd::Error> error;
        Lines deletion;
        Lines removal;
    };
    // With b alone in the map, 1 of 2 failed: the success line comes first and the failure line
    // after it. With a and b it is 2 of 2, and the success line is gone. The dash in a removal
    // line stands for no playlist.
    const std::vector<Case> cases{
        {"none failed",
         std::nullopt,
         {"didFinishDeletingPlaylists([a,b])", "playlistsDeleted([a,b])"},
         {"didFinishRemovingSongs([a,b],-)", "songsRemoved([a,b],-)"}},
        {"one failed",
         failing({"b"}),
         {"didFinishDeletingPlaylists([a,b])", "playlistsDeleted([a,b])",
          "playlistDeletionFailed([a,b],OVRemoveMediaItemsFail 310)"},
         {"didFinishRemovingSongs([a,b],-)", "songsRemoved([a,b],-)",
          "removingSongsFailed([a,b],-,OVRemoveMediaItemsFail 310)"}},
        {"all failed",
         failing({"a", "b"}),
         {"didFinishDeletingPlaylists([a,b])", "playlistDeletionFailed([a,b],OVRemoveMediaItemsFail 310)"},
         {"didFinishRemovingSongs([a,b],-)", "removingSongsFailed([a,b],-,OVRemoveMediaItemsFail 310)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->clear();
        ends->finishPlaylistDeletion(sent, c.error);
        EXPECT_EQ(delegate->calls(), c.deletion);
        delegate->clear();
        // Without a playlist finishRemoval ends after its reports, so the expected lines hold no
        // column calls.
        ends->finishRemoval(sent, nullptr, c.error);
        EXPECT_EQ(delegate->calls(), c.removal);
    }

    // An addition tells the shown list only when something arrived in it.
    ends->selectItem(rootItem(Library::kJazz));
    // The list has to be selected first, because finishAddition updates the column just for the
    // list that is shown. The lines from the selection are cleared before the check.
    const std::string jazz = Library::kJazz;
    delegate->clear();
    // One of the two songs failed, so the column is updated as for a success and the error is
    // reported last. The list is matched by identifier, so it need not be the very object that was
    // selected.
    ends->finishAddition(sent, rootItem(Library::kJazz), failing({"a"}));
    EXPECT_EQ(delegate->calls(), (Lines{"didFinishAddingSongs([a,b]," + jazz + ")",
                                        "hideEmptyPlaceholder(" + jazz + ")", "hideError(" + jazz + ")",
                                        "setColumnHeaderHidden(0," + jazz + ")", "songsAdded([a,b]," + jazz + ")",
                                        "addingSongsFailed([a,b]," + jazz + ",OVRemoveMediaItemsFail 310)"}));
    delegate->clear();
    // Both songs failed: the column is not touched, and the error follows directly on the end
    // report.
    ends->finishAddition(sent, rootItem(Library::kJazz), failing({"a", "b"}));
    EXPECT_EQ(delegate->calls(), (Lines{"didFinishAddingSongs([a,b]," + jazz + ")",
                                        "addingSongsFailed([a,b]," + jazz + ",OVRemoveMediaItemsFail 310)"}));
}

// The selected list is a user playlist, yet deleteSongs asks the deletion question and the song
// leaves both the library and the list.
TEST_F(LocalLibraryEditingTest, DeletingSongsFromAPlaylistTakesThemOutOfTheLibrary) {
    openList(Library::kJazz);
    delegate->clear();
    delegate->songDeletionAnswer = 1;
    // The refused try is compared at once, since the question is put and answered inside the call
    // and nothing is sent to the store.
    vm->deleteSongs(songItems({Library::kWhat}));
    EXPECT_EQ(delegate->calls(), (Lines{"confirmSongDeletion([" + std::string(Library::kWhat) + "])"}));
    delegate->songDeletionAnswer = 0;
    delegate->clear();
    vm->deleteSongs(songItems({Library::kWhat}));
    ASSERT_TRUE(waitForCalls("songsRemoved"));
    EXPECT_EQ(delegate->calls().front(), "confirmSongDeletion([" + std::string(Library::kWhat) + "])");
    // One song fewer than the library's five; the list keeps its other two songs in their old
    // order.
    EXPECT_EQ(songsOf("All Songs").size(), 4u);
    EXPECT_EQ(songsOf(Library::kJazz), (Ids{Library::kPercent, Library::kBlue}));
}

// Makes removals under three kinds of selection, a user playlist, an automatic list and none, and
// watches the player notifications alongside the delegate.
TEST_F(LocalLibraryEditingTest, RemovingFollowsTheSelectedList) {
    std::vector<bool> autoPlays;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVMusicPlayerQueue::kShouldUpdatePlayerUINotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) {
            // The default of true counts a notification without the key as true, so the comparison
            // with false further down holds just when the key is there and false.
            autoPlays.push_back(notification.userInfo[OVMusicPlayerQueue::kShouldAutoPlayKey].boolValue(true));
        });

    // From a user playlist: the removal question, and the song leaves that list only.
    openList(Library::kJazz);
    delegate->clear();
    delegate->songRemovalAnswer = 1;
    vm->removeSongs(songItems({Library::kWhat}));
    EXPECT_EQ(delegate->calls(), (Lines{"confirmSongRemoval(Jazz Nights,[" + std::string(Library::kWhat) + "])"}));
    delegate->songRemovalAnswer = 0;
    delegate->clear();
    vm->removeSongs(songItems({Library::kWhat}));
    ASSERT_TRUE(waitForCalls("songsRemoved"));
    // The record was cleared after the refused try, so this shows that the second try asked one
    // question and did not add the deletion question to it.
    EXPECT_EQ(delegate->callsNamed("confirm").size(), 1u);
    EXPECT_EQ(songsOf(Library::kJazz), (Ids{Library::kPercent, Library::kBlue}));
    // All five songs are still in the library, which is what sets a removal apart from a deletion.
    EXPECT_EQ(songsOf("All Songs").size(), 5u);

    // From an automatic list: the deletion question, and the song leaves the library.
    openList("Recently Played");
    delegate->clear();
    vm->removeSongs(songItems({Library::kPercent}));
    ASSERT_TRUE(waitForCalls("songsRemoved"));
    const std::string song = "[" + std::string(Library::kPercent) + "]";
    EXPECT_EQ(
        delegate->calls(),
        (Lines{"confirmSongDeletion(" + song + ")", "willRemoveSongs(" + song + ",Recently Played)",
               "didFinishRemovingSongs(" + song + ",Recently Played)", "songsRemoved(" + song + ",Recently Played)"}));
    EXPECT_EQ(songsOf("All Songs").size(), 4u);
    // The two edits add up: the first song left this list earlier, the second left it together
    // with the library, and one remains.
    EXPECT_EQ(songsOf(Library::kJazz), (Ids{Library::kBlue}));
    // The player update is posted after songsRemoved, so it needs a wait of its own. Exactly two
    // values are expected, one for each removal that went ahead; the refused one posts none.
    ASSERT_TRUE(home_.waitFor([&] { return autoPlays.size() >= 2; }));
    EXPECT_EQ(autoPlays, (std::vector<bool>{false, false}));

    // Without a selected list nothing happens.
    vm->reset();
    delegate->clear();
    // removeOrDelete returns before it asks when nothing is selected, so not even a question is
    // recorded.
    vm->deleteSongs(songItems({Library::kBlue}));
    home_.settle();
    EXPECT_TRUE(delegate->calls().empty());
}

// Starts from a list of one song, so its removal leaves an order that exists and is empty, which
// is the condition for finishRemoval's two column calls.
TEST_F(LocalLibraryEditingTest, RemovingTheLastSongOfAPlaylistShowsThePlaceholder) {
    ASSERT_FALSE(
        Library::addPlaylist(*store(), "single", "Single", {Library::kBlue}, std::vector<std::string>{Library::kBlue}));
    openList("single");
    delegate->clear();
    vm->removeSongs(songItems({Library::kBlue}));
    // Waits for the last line and not for songsRemoved, because the column calls follow after the
    // stored order has been read.
    ASSERT_TRUE(waitForLast("showEmptyPlaceholder(single)"));
    const std::string song = "[" + std::string(Library::kBlue) + "]";
    EXPECT_EQ(delegate->calls(),
              (Lines{"confirmSongRemoval(Single," + song + ")", "willRemoveSongs(" + song + ",single)",
                     "didFinishRemovingSongs(" + song + ",single)", "songsRemoved(" + song + ",single)",
                     "setColumnHeaderHidden(1,single)", "showEmptyPlaceholder(single)"}));
    // The song left the list alone; the library still has its five.
    EXPECT_EQ(songsOf("All Songs").size(), 5u);
}

TEST_F(LocalLibraryEditingTest, AddingToAllSongsStoresWithoutTouchingPlaylists) {
    openList("All Songs");
    // The store does not know this song yet, so the library has to grow from five to six.
    auto fresh = media::test::OVTestMedia::make("fresh-song", "Fresh");
    delegate->clear();
    vm->addSongs({fresh}, rootItem("All Songs"));
    // "All Songs" is both the target and the list shown, so the full set of column calls is
    // expected, although the store itself is given no target list.
    ASSERT_TRUE(waitForCalls("songsAdded"));
    EXPECT_EQ(delegate->calls(),
              (Lines{"willAddSongs([fresh-song],All Songs)", "didFinishAddingSongs([fresh-song],All Songs)",
                     "hideEmptyPlaceholder(All Songs)", "hideError(All Songs)", "setColumnHeaderHidden(0,All Songs)",
                     "songsAdded([fresh-song],All Songs)"}));
    EXPECT_EQ(songsOf("All Songs").size(), 6u);
    EXPECT_EQ(file().order(Library::kJazz), (Ids{Library::kWhat, Library::kPercent, Library::kBlue}));

    // Into a playlist not shown: stored there, no column update.
    delegate->clear();
    auto other = media::test::OVTestMedia::make("other-song", "Other");
    vm->addSongs({other}, rootItem(Library::kJazz));
    // didFinishAddingSongs and songsAdded come from the same run of finishAddition, so once the
    // first is recorded, the absence of the second is settled. "All Songs" is still the list
    // shown, while the song went into another.
    ASSERT_TRUE(waitForCalls("didFinishAddingSongs"));
    EXPECT_TRUE(delegate->callsNamed("songsAdded").empty());
    EXPECT_EQ(songsOf(Library::kJazz), (Ids{Library::kWhat, Library::kPercent, Library::kBlue, "other-song"}));
}

// Checks the two additions that reread the shown list; they are told apart by the call each one
// starts with.
TEST_F(LocalLibraryEditingTest, AddingToTheShownListReloadsIt) {
    openList(Library::kJazz);
    delegate->clear();
    vm->addSongsToSelectedPlaylist({media::test::OVTestMedia::make("fresh-song", "Fresh")});
    // This call comes from the closure that runs after finishLoad, so by then the reread songs
    // have been delivered and can be compared.
    ASSERT_TRUE(waitForCalls("hideEmptyPlaceholder"));
    const std::string jazz = Library::kJazz;
    EXPECT_EQ(delegate->calls().front(), "didBeginLoading(" + jazz + ")");
    EXPECT_EQ(ids(delegate->lastLoadedItems), (Ids{Library::kWhat, Library::kPercent, Library::kBlue, "fresh-song"}));
    EXPECT_EQ(delegate->calls().back(), "hideEmptyPlaceholder(" + jazz + ")");

    delegate->clear();
    vm->addDroppedSongs({media::test::OVTestMedia::make("dropped-song", "Dropped")});
    ASSERT_TRUE(waitForCalls("didLoadItems"));
    // addDroppedSongs announces itself with willAddSongs and begins no load of its own, so this
    // line comes first and not didBeginLoading.
    EXPECT_EQ(delegate->calls().front(), "willAddSongs([dropped-song]," + jazz + ")");
    EXPECT_EQ(ids(delegate->lastLoadedItems).back(), "dropped-song");
}

TEST_F(LocalLibraryEditingTest, SongsThatCouldNotBeReadAreReported) {
    auto jazz = rootItem(Library::kJazz);
    // Without songs the identifiers and the error go straight to the delegate. The store is not
    // involved, so no wait is needed.
    vm->addSongsOrReport({"x", "y"}, std::nullopt, fnd::Error("OVMediaItemsFetchFail", 306), jazz);
    EXPECT_EQ(delegate->callsNamed("songsReadFailed"),
              (Lines{"songsReadFailed([x,y]," + std::string(Library::kJazz) + ",OVMediaItemsFetchFail 306)"}));
    delegate->clear();
    // With songs present the same call turns into addSongs, which the willAddSongs line at the
    // front of the record shows.
    vm->addSongsOrReport({Library::kQuote}, songItems({Library::kQuote}), std::nullopt, jazz);
    ASSERT_TRUE(waitForCalls("didFinishAddingSongs"));
    EXPECT_EQ(delegate->calls().front(), "willAddSongs([" + std::string(Library::kQuote) + "]," + Library::kJazz + ")");
}

// Compares an accepted move twice, in the songs delivered to the column and in the stored order,
// so a move that was shown but not saved would fail.
TEST_F(LocalLibraryEditingTest, MovingASongRewritesTheStoredOrder) {
    struct Case {
        int64_t from;
        int64_t to;
        std::optional<Ids> order; // none: out of range, nothing changes
    };
    const Ids start{Library::kWhat, Library::kPercent, Library::kBlue};
    // The target counts after the removal: of three songs two remain, so 2 is the end and 3 is one
    // too far. {1, 1} puts the song back where it was but still counts as a move, so a load is
    // expected. {3, 0} is refused because 3 is the size of the list.
    const std::vector<Case> cases{
        {0, 2, Ids{Library::kPercent, Library::kBlue, Library::kWhat}}, // (0, n): to the end
        {2, 0, Ids{Library::kBlue, Library::kWhat, Library::kPercent}},
        {1, 1, start},
        {0, 3, std::nullopt},
        {3, 0, std::nullopt},
        {-1, 0, std::nullopt},
        {1, -1, std::nullopt},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // A playlist of its own per case, in the start order.
        const std::string identifier = "moving-" + std::to_string(number++);
        ASSERT_FALSE(Library::addPlaylist(*store(), identifier, identifier, start, start));
        std::shared_ptr<OVDataStoreItem> list;
        // A flag of its own ends the wait even when no list is found; the check of the list below
        // then reports that.
        bool read = false;
        store()->fetchCollection(identifier, OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist,
                                 [&](std::shared_ptr<OVDataStoreItem> found, std::optional<fnd::Error>) {
                                     list = found;
                                     read = true;
                                 });
        ASSERT_TRUE(home_.waitFor([&] { return read; }));
        ASSERT_TRUE(list);
        vm->selectItem(list);
        delegate->clear();
        vm->moveSong(c.from, c.to);
        if (c.order) {
            ASSERT_TRUE(waitForCalls("didLoadItems"));
            EXPECT_EQ(ids(delegate->lastLoadedItems), *c.order);
            EXPECT_EQ(file().order(identifier), *c.order);
        } else {
            // A refused move makes no call to wait for. moveSong works on the store's queue and
            // reports on the main one, so both get their turn before the record and the stored
            // order are checked.
            home_.settle();
            home_.pumpMainQueue();
            EXPECT_TRUE(delegate->calls().empty());
            EXPECT_EQ(file().order(identifier), start);
        }
    }
}

// "All Songs" is not a stored media collection, so moveSong returns before it puts a block on the
// store's queue, even though both positions would fit a list of five.
TEST_F(LocalLibraryEditingTest, MovingIsForStoredPlaylistsOnly) {
    openList("All Songs");
    delegate->clear();
    vm->moveSong(0, 1);
    home_.settle();
    home_.pumpMainQueue();
    EXPECT_TRUE(delegate->calls().empty());
}

} // namespace
