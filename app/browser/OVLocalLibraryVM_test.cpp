/*
 * Exercises the local library view model through the calls its delegate records, the notification
 * it posts and the texts it hands back. Loads and totals finish asynchronously, so a test starts
 * the work, waits with waitFor or waitForCalls on a recorded call or a captured optional, and then
 * compares. Expected lists are either written out from the fixture library or read straight from
 * the store, so the view model is checked against its own source. Sort types live in the shared
 * user defaults, which is why tests that depend on them write the dictionary before selecting a
 * list. The last part covers total durations, using songs whose length arrives when the test
 * chooses.
 */
#include "app/browser/OVLocalLibraryVM.h"

#include "app/browser/testsupport/LocalLibraryVMTest.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/music/OVPlayExtension.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using Library = media::test::MediaStoreFixtureLibrary;
using Coordinator = OVMusicLocalStoreCoordinator;
using browser::test::LocalLibraryVMTest;
using Ids = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Replaces the whole dictionary under the key, so entries of an earlier case vanish. Passing an
// empty dictionary therefore means that no list has a stored sort type.
void storeSortTypes(fnd::Dictionary sortTypes) {
    fnd::UserDefaults::standardUserDefaults()->setObject(OVLocalLibraryVM::kPlaylistSortTypeKey,
                                                         fnd::Value(std::move(sortTypes)));
}

std::shared_ptr<media::test::OVTestMedia> song(const std::string& identifier, double seconds) {
    auto item = media::test::OVTestMedia::make(identifier);
    item->setDuration(seconds);
    return item;
}

class LocalLibraryVMLoadTest : public LocalLibraryVMTest {};

TEST_F(LocalLibraryVMLoadTest, RootListIsTheFiveFixedEntriesThenTheStoresPlaylists) {
    // Order matters here: index 0 is the section entry, 1 to 4 are the fixed lists, and the
    // store's playlists follow from index 5. The loop below relies on these positions.
    const OVLibraryItems& root = rootItems();
    EXPECT_EQ(ids(root), (Ids{"My Library", "All Songs", "Recently Added", "Recently Played", "Most Played",
                              Library::kJazz, Library::kRoad}));
    // The root load has no parent list, which the recorder writes as "-". Loads of a list carry
    // its identifier in that place.
    EXPECT_EQ(delegate->calls().front(), "didBeginLoading(-)");
    EXPECT_EQ(delegate->callsNamed("didEndLoading"), (Lines{"didEndLoading(-)"}));

    auto section = std::dynamic_pointer_cast<OVLocalLibraryRootItem>(root[0]);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->type(), OVLocalLibraryRootItemType::root);
    EXPECT_EQ(section->sourceType(), OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    EXPECT_EQ(section->name(), "Playlists");
    for (size_t i = 1; i < 5; ++i) {
        auto list = std::dynamic_pointer_cast<OVDataStoreItemCollection>(root[i]);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->name(), list->identifier()) << "the titles are the keys";
        EXPECT_EQ(list->mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    }
}

// Uses a bare store home instead of the shared fixture, whose store already holds playlists, and
// so wires up the delegate and the coordinator itself.
TEST(LocalLibraryVMEmptyStore, ALibraryWithoutPlaylistsShowsTheFiveFixedEntries) {
    media::test::MediaStoreTestHome home;
    auto delegate = std::make_shared<browser::test::RecordingLibraryDelegate>();
    OVLocalLibraryVM::Services services;
    services.storeCoordinator = home.coordinator();
    auto vm = std::make_shared<OVLocalLibraryVM>(services);
    vm->setDelegate(delegate);
    vm->loadRootItems();
    ASSERT_TRUE(home.waitFor([&] { return !delegate->callsNamed("didLoadItems").empty(); }));
    EXPECT_EQ(delegate->callsNamed("didLoadItems"),
              (Lines{"didLoadItems([My Library,All Songs,Recently Added,Recently Played,Most Played],-)"}));
}

TEST_F(LocalLibraryVMLoadTest, SelectionKeepsOneListAndOneSong) {
    // The section entry is an ordinary member of the root list and can be passed to selectItem,
    // but it must leave both selections empty and open nothing.
    vm->selectItem(rootItem("My Library"));
    EXPECT_TRUE(vm->selectedPlaylists().empty());
    EXPECT_TRUE(vm->selectedMediaItems().empty());
    EXPECT_TRUE(delegate->callsNamed("showChildren").empty()) << "the section entry is ignored";

    // Two selections in a row: the second playlist replaces the first instead of joining it.
    vm->selectItem(rootItem(Library::kJazz));
    vm->selectItem(rootItem(Library::kRoad));
    EXPECT_EQ(ids(vm->selectedPlaylists()), (Ids{Library::kRoad}));
    auto songs = openList("All Songs");
    ASSERT_FALSE(songs.empty());
    // Selecting a song leaves the playlist selection alone, so "All Songs" is still selected
    // afterwards. The two selections are kept separately.
    vm->selectItem(delegate->lastLoadedItems[0]);
    EXPECT_EQ(ids(vm->selectedMediaItems()), (Ids{songs[0]}));
    EXPECT_EQ(ids(vm->selectedPlaylists()), (Ids{"All Songs"}));
    EXPECT_TRUE(delegate->called("showChildren(" + songs[0] + ")"));

    // reset drops the selected playlist but keeps the selected song.
    vm->reset();
    EXPECT_TRUE(vm->selectedPlaylists().empty());
    EXPECT_EQ(ids(vm->selectedMediaItems()), (Ids{songs[0]}));
}

TEST_F(LocalLibraryVMLoadTest, EachListLoadsWhatTheStoreReadsForIt) {
    struct Case {
        const char* list;
        // Gives the differing store calls one shape, so the loop can run them all with the same
        // completion.
        std::function<void(Coordinator::MediaItemsCompletion)> read;
    };
    auto store = this->store();
    const std::vector<Case> cases{
        {"All Songs", [&](auto done) { store->fetchSmartCollections("All Songs", done); }},
        {"Recently Added",
         [&](auto done) {
             // This fetch delivers general items, while the table's completion takes media items,
             // so the list is converted one by one. A missing list stays missing rather than
             // becoming an empty one, and the error is passed on unchanged.
             store->fetchRecentlyAdded(OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem, std::nullopt,
                                       [done](std::optional<Coordinator::Items> items, std::optional<fnd::Error> e) {
                                           std::optional<Coordinator::MediaItems> media;
                                           if (items) {
                                               media.emplace();
                                               for (auto& item : *items) {
                                                   media->push_back(std::dynamic_pointer_cast<OVMediaItem>(item));
                                               }
                                           }
                                           done(media, e);
                                       });
         }},
        {"Recently Played", [&](auto done) { store->fetchRecentlyPlayed(std::nullopt, done); }},
        {"Most Played", [&](auto done) { store->fetchMostPlayed(std::nullopt, done); }},
        {Library::kJazz, [&](auto done) { store->fetchSmartCollections(Library::kJazz, done); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::optional<Ids> direct;
        // The completion writes into a local by reference, so the wait below has to see the answer
        // before this iteration moves on.
        c.read([&](std::optional<Coordinator::MediaItems> items, std::optional<fnd::Error>) { direct = ids(items); });
        ASSERT_TRUE(home_.waitFor([&] { return direct.has_value(); }));
        // Without this check two empty lists would compare equal and the case would prove nothing.
        ASSERT_FALSE(direct->empty());
        const Ids loaded = openList(c.list);
        EXPECT_EQ(loaded, *direct);
        EXPECT_EQ(delegate->calls().front(), "didBeginLoading(" + std::string(c.list) + ")");
        EXPECT_TRUE(delegate->called("reloadItem(" + std::string(c.list) + ")"));
    }
    // No sort type is stored for this playlist, so the load uses the default for playlists, which
    // keeps the playlist's own order.
    EXPECT_EQ(openList(Library::kJazz), (Ids{Library::kWhat, Library::kPercent, Library::kBlue}))
        << "a playlist never sorted shows its own order";
}

TEST_F(LocalLibraryVMLoadTest, ANewLoadSilencesThePreviousOne) {
    auto jazz = rootItem(Library::kJazz);
    auto all = rootItem("All Songs");
    // Forgets the calls made while the root list loaded, so the counts below cover just the two
    // loads started here.
    delegate->clear();
    vm->selectItem(jazz);
    vm->loadChildren(jazz);
    // The second load starts without waiting for the first, so the first is still unanswered from
    // the test's point of view when it is replaced.
    vm->selectItem(all);
    vm->loadChildren(all);
    ASSERT_TRUE(waitForCalls("didLoadItems"));
    // Gives a late answer of the replaced load time to show up. Checking right after the first
    // didLoadItems could miss it.
    home_.settle();
    EXPECT_EQ(delegate->callsNamed("didLoadItems").size(), 1u);
    EXPECT_TRUE(delegate->callsNamed("didLoadItems(")[0].ends_with(",All Songs)"));
}

TEST_F(LocalLibraryVMLoadTest, SortTypesDefaultPerListAndAreStoredWhole) {
    struct Case {
        const char* list;
        std::optional<fnd::Value> stored;
        int64_t expected;
    };
    // Without a usable stored value "All Songs" falls back to 0 and a playlist to 2. A stored 1 is
    // taken as it is, while 7 and -1 are out of range and give the list's default. The string "1"
    // is not converted to a number, so it gives 2 as well.
    const std::vector<Case> cases{
        {"All Songs", std::nullopt, 0},
        {Library::kJazz, std::nullopt, 2},
        {Library::kJazz, fnd::Value(int64_t{1}), 1},
        {Library::kJazz, fnd::Value(int64_t{7}), 2},
        {"All Songs", fnd::Value(int64_t{-1}), 0},
        {Library::kJazz, fnd::Value("1"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.stored ? " " + c.stored->description() : " none"));
        fnd::Dictionary sortTypes;
        if (c.stored) {
            sortTypes[c.list] = *c.stored;
        }
        // Written even when empty, because otherwise the value of the previous case would still be
        // in the defaults. It comes before selectItem so that the selection finds it.
        storeSortTypes(sortTypes);
        vm->selectItem(rootItem(c.list));
        EXPECT_EQ(vm->playlistSortType(), c.expected);
        EXPECT_EQ(vm->sortType(), c.expected);
    }

    // Seeds an entry for another playlist. Setting the type for Jazz must add to the dictionary,
    // giving two entries, and leave Road at 0.
    storeSortTypes({{Library::kRoad, fnd::Value(int64_t{0})}});
    vm->selectItem(rootItem(Library::kJazz));
    // Setting the sort type reloads the list by itself. Clearing first makes sure the wait below
    // is met by that reload and not by an earlier one.
    delegate->clear();
    vm->setPlaylistSortType(1);
    auto stored = OVDefaults::sharedDefaults()->playlistSortType();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
    // The fallback of -1 tells a missing or non-numeric entry apart from a stored 0, which matters
    // for the Road check.
    EXPECT_EQ((*stored)[Library::kJazz].intValue(-1), 1);
    EXPECT_EQ((*stored)[Library::kRoad].intValue(-1), 0);
    ASSERT_TRUE(waitForCalls("didLoadItems"));

    std::optional<Ids> newestFirst;
    store()->fetchSortedMediaItems(Library::kJazz, 1, [&](auto items, auto) { newestFirst = ids(items); });
    ASSERT_TRUE(home_.waitFor([&] { return newestFirst.has_value(); }));
    EXPECT_EQ(ids(delegate->lastLoadedItems), *newestFirst);
    // Guards the comparison above: if type 1 gave the playlist's own order, a reload that ignored
    // the sort type would pass too.
    EXPECT_NE(*newestFirst, (Ids{Library::kWhat, Library::kPercent, Library::kBlue}));
}

TEST_F(LocalLibraryVMLoadTest, PlaceholderAndReorderingFollowTheSelectedList) {
    struct Case {
        const char* list; // nullptr: nothing selected
        std::optional<int64_t> sortType;
        bool placeholder;
        bool reordering;
    };
    // Reordering needs both a playlist and sort type 2, whether stored or by default. Jazz with
    // nothing stored allows it, Jazz with 0 does not, and "All Songs" refuses it even with 2. The
    // placeholder depends on the list alone: the three recent and most played lists go without it,
    // as does an empty selection.
    const std::vector<Case> cases{
        {nullptr, std::nullopt, false, false},
        {"Recently Added", std::nullopt, false, false},
        {"Recently Played", std::nullopt, false, false},
        {"Most Played", std::nullopt, false, false},
        {"All Songs", 2, true, false},
        {Library::kJazz, std::nullopt, true, true},
        {Library::kJazz, 0, true, false},
        {Library::kRoad, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "nothing");
        // Drops the list selected by the previous case, so a case with a null list really starts
        // with nothing selected.
        vm->reset();
        fnd::Dictionary sortTypes;
        if (c.sortType && c.list) {
            sortTypes[c.list] = fnd::Value(*c.sortType);
        }
        storeSortTypes(sortTypes);
        if (c.list) {
            vm->selectItem(rootItem(c.list));
        }
        EXPECT_EQ(vm->showsEmptyPlaceholder(), c.placeholder);
        EXPECT_EQ(vm->allowsReordering(), c.reordering);
    }
}

TEST_F(LocalLibraryVMLoadTest, PlayRequestsCarryTheSelectedList) {
    std::vector<std::pair<std::string, std::string>> posted;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVPlayExtension::kPlayTriggerNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) {
            const fnd::Value& info = notification.userInfo;
            const std::string* item = info[OVPlayExtension::kPlayItemKey].asString();
            const std::string* playlist = info[OVPlayExtension::kPlaylistKey].asString();
            // A missing or non-string entry is recorded as "-", so an incomplete request shows up
            // in the comparison instead of dereferencing null.
            posted.emplace_back(item ? *item : "-", playlist ? *playlist : "-");
        });
    auto blue = song(Library::kBlue, 1);
    vm->playItem(blue);
    EXPECT_TRUE(posted.empty()) << "nothing selected, nothing asked";
    vm->selectItem(rootItem(Library::kJazz));
    vm->playItem(blue);
    // Read straight after playItem without a wait, so the notification has to be delivered before
    // that call returns. The single pair also shows that the earlier call, made with nothing
    // selected, left nothing behind to be posted later.
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, std::string>>{{Library::kBlue, Library::kJazz}}));

    vm->pausePlayback();
    EXPECT_EQ(pauses, 1);
}

// ---- Total duration.

// A song whose length comes when the test lets it, from a thread of its own, as a high-resolution file does.
class LateSong : public media::test::OVTestMedia {
public:
    // The counter is shared by several songs and not owned, so it must outlive them. It is atomic
    // because each song's mutex guards just that song's own state.
    LateSong(std::string identifier, double seconds, std::atomic<int>* asking)
        : OVTestMedia(std::move(identifier)), seconds_(seconds), asking_(asking) {}
    // Keeps the completion instead of calling it, which leaves the request open until answer. The
    // counter goes up per request and never down, so it counts requests made so far, not those
    // still open.
    void requestDuration(std::function<void(double)> completion) override {
        std::lock_guard lock(mutex_);
        ++*asking_;
        pending_ = std::move(completion);
    }
    bool asked() {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(pending_);
    }
    // Call this once asked() is true, since there must be a completion to run. The completion is
    // moved out under the lock but called after its release, so it can ask this song again without
    // a deadlock. Joining the thread means the completion has returned by the time answer does.
    void answer() {
        std::function<void(double)> completion;
        {
            std::lock_guard lock(mutex_);
            completion = std::move(pending_);
        }
        std::thread([completion, seconds = seconds_] { completion(seconds); }).join();
    }

private:
    double seconds_;
    std::atomic<int>* asking_;
    std::mutex mutex_;
    std::function<void(double)> pending_;
};

class TotalDurationTest : public LocalLibraryVMTest {
protected:
    // Runs a total to its end and returns the text, or nothing if the wait runs out. It uses
    // EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    std::optional<std::string> total(const OVLibraryItems& items) {
        std::optional<std::string> text;
        vm->totalDuration(items, [&](std::string answer) {
            // The answer must come on the main thread, whichever thread supplied the durations.
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            text = std::move(answer);
        });
        EXPECT_TRUE(home_.waitFor([&] { return text.has_value(); }));
        return text;
    }
};

TEST_F(TotalDurationTest, TotalsAreFormattedByTheHour) {
    struct Case {
        std::vector<double> seconds;
        const char* text;
    };
    // The hour part appears from 3600 seconds on: 1800 + 1799 = 3599 stays in minutes, and one
    // second more gives "1 hr 0 min 0 sec". Fractions are cut, not rounded, so 3599.9 reads 59 min
    // 59 sec. NaN, negative and infinite lengths are skipped: 60 + 1 = 61 gives 1 min 1 sec, where
    // counting the -5 would give 56 seconds.
    const std::vector<Case> cases{
        {{}, "0 min 0 sec"},
        {{1800, 1799}, "59 min 59 sec"},
        {{1800, 1800}, "1 hr 0 min 0 sec"},
        {{3599.9}, "59 min 59 sec"},
        {{60, std::numeric_limits<double>::quiet_NaN(), 1, -5, std::numeric_limits<double>::infinity()}, "1 min 1 sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OVLibraryItems items;
        for (size_t i = 0; i < c.seconds.size(); ++i) {
            items.push_back(song("s" + std::to_string(i), c.seconds[i]));
        }
        items.push_back(rootItem("My Library")); // not a media item: not counted
        EXPECT_EQ(total(items), c.text);
    }
}

TEST_F(TotalDurationTest, WaitsForLateAnswersAndAsksFourAtATime) {
    std::atomic<int> asking{0};
    std::vector<std::shared_ptr<LateSong>> songs;
    OVLibraryItems items;
    // Six songs are two more than may be asked at once, and 6 x 600 = 3600 seconds lands exactly
    // on the hour.
    for (int i = 0; i < 6; ++i) {
        songs.push_back(std::make_shared<LateSong>("late" + std::to_string(i), 600, &asking));
        items.push_back(songs.back());
    }
    std::optional<std::string> text;
    vm->totalDuration(items, [&](std::string answer) { text = std::move(answer); });
    ASSERT_TRUE(home_.waitFor([&] { return asking.load() == 4; }));
    // Reaching four is not enough, as the counter might still be climbing. Letting things settle
    // shows that it stops there.
    home_.settle();
    EXPECT_EQ(asking.load(), 4) << "no more than four files are probed at once";

    for (int i = 0; i < 5; ++i) {
        // The last two songs are asked once earlier answers have made room, so the test must wait
        // for the request before it can answer it.
        ASSERT_TRUE(home_.waitFor([&] { return songs[static_cast<size_t>(i)]->asked(); }));
        songs[static_cast<size_t>(i)]->answer();
    }
    // Five answers are in and the sixth request is open, so a total that appears now would have
    // been reported too early.
    ASSERT_TRUE(home_.waitFor([&] { return songs[5]->asked(); }));
    home_.settle();
    EXPECT_FALSE(text) << "the total waits for the last answer";
    songs[5]->answer();
    ASSERT_TRUE(home_.waitFor([&] { return text.has_value(); }));
    EXPECT_EQ(*text, "1 hr 0 min 0 sec");
}

TEST_F(TotalDurationTest, AnAnswerForAListNoLongerShownIsDropped) {
    std::atomic<int> asking{0};
    auto late = std::make_shared<LateSong>("late", 60, &asking);
    // The total belongs to the list selected when it is requested, so a selection has to be in
    // place before the change below.
    vm->selectItem(rootItem(Library::kJazz));
    int staleAnswers = 0;
    vm->totalDuration({late}, [&](std::string) { ++staleAnswers; });
    ASSERT_TRUE(home_.waitFor([&] { return late->asked(); }));
    // Switching lists while the duration request is still open is what makes the first total
    // stale.
    vm->selectItem(rootItem(Library::kRoad));
    // A new total must come through while the old request is still unanswered, so the stale one
    // may not hold up the next.
    EXPECT_EQ(total({song("a", 61)}), "1 min 1 sec");
    // Answered after the new total has arrived, so the old completion gets its chance to fire and
    // has to stay silent.
    late->answer();
    // Only a fault makes the stale answer come, so a short look is enough and never fails a sound build.
    EXPECT_FALSE(home_.waitFor([&] { return staleAnswers > 0; }, 1.0));
}

} // namespace
