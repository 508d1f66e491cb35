/*
 * Checks the view model of the Music-library source from the outside: a scripted library feeds it,
 * a recording delegate notes what it reports, and a manual clock decides when its delays run out.
 * Time stands still until a test advances the clock, but library reads run on their own queue, so
 * tests first wait for a read to land, then pump the main queue, then move the clock. The recorder
 * keeps its calls across loads, so a test clears it before the stretch it wants to judge. Swapping
 * the script in mid-test plays the part of a library that changes.
 */
#include "app/browser/OVITunesLibraryVM.h"

#include "app/browser/testsupport/RecordingLibraryDelegate.h"
#include "app/media/OViTunesLibrary.h"
#include "app/media/OViTunesMediaItem.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/music/OVPlayExtension.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/media/ScriptedMusicLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::RecordingLibraryDelegate;

// The location follows from the title, so two songs with one title share a path as well; tests
// tell songs apart by id.
media::LibraryMediaItem song(uint64_t id, const std::string& title, uint64_t milliseconds = 0) {
    media::LibraryMediaItem item;
    item.persistentID = id;
    item.title = title;
    item.location = fnd::Url::fileURLWithPath("/music/" + title + ".mp3");
    item.totalTime = milliseconds;
    return item;
}

// The item ids refer to the ids given to song(), and their order is the order in which the list's
// songs are expected back.
media::LibraryPlaylist playlist(uint64_t id, const std::string& name, int64_t kind, std::vector<uint64_t> items) {
    media::LibraryPlaylist list;
    list.persistentID = id;
    list.name = name;
    list.distinguishedKind = kind;
    list.items = std::move(items);
    return list;
}

// The view model over a scripted library (the library's Music list and one playlist) or over none, on a manual
// clock; its delegate records every call.
class OVITunesLibraryVMTest : public ::testing::Test {
protected:
    // Song 2 sits in both lists while song 1 is only in the first, so loading list 200 gives [2]
    // and cannot be mistaken for the whole library.
    void SetUp() override {
        scripted = std::make_shared<media::ScriptedMusicLibrary>(
            std::vector<media::LibraryMediaItem>{song(1, "One"), song(2, "Two")},
            std::vector<media::LibraryPlaylist>{playlist(100, "Music", 3, {1, 2}), playlist(200, "Mine", 0, {2})});
        make(OViTunesLibrary::make(scripted));
    }
    void TearDown() override {
        // The view model goes before the queue is drained: its completions hold it weakly, so late
        // answers find nothing to act on.
        vm.reset();
        // Answers already on their way land before the next test's clock.
        pump();
    }

    // Calling this again replaces the view model from SetUp but keeps the same delegate. Without a
    // version the view model falls back to kPlatformVersion. The library pointer is handed over as
    // given, null included.
    void make(std::shared_ptr<OViTunesLibrary> library, std::optional<int> version = std::nullopt) {
        OVITunesLibraryVM::Services services;
        services.library = [library] { return library; };
        services.systemVersion = version;
        vm = std::make_shared<OVITunesLibraryVM>(services);
        vm->setDelegate(delegate);
    }
    // Whatever is ready on the main queue now, and what that submits.
    static void pump() {
        // A block run in one pass may submit another, which a later pass picks up. The fixed count
        // keeps the helper from spinning forever, so a chain of more than ten hops would need more
        // passes.
        for (int pass = 0; pass < 10; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // The root load until the playlists have reached the view model (a read on the library's own queue).
    void loadUntilPlaylistsArrive(size_t expected) {
        // The expected count includes the root entry: two playlists make 3. A failed ASSERT leaves
        // only this helper, not the calling test, which would go on and fail at its own checks.
        // The clock is not moved here, so the delayed report is still waiting on return.
        vm->loadRootItems();
        ASSERT_TRUE(fnd::test::eventually([&] { return vm->sourceItems().size() == expected; }));
        pump();
    }
    std::vector<std::string> loads() const { return delegate->callsNamed("didLoadItems"); }

    // Declared first, so it exists before the view model sets any timer and is destroyed after the
    // other members.
    fnd::ScopedManualClock clock;
    std::shared_ptr<media::ScriptedMusicLibrary> scripted;
    // Shared by whichever view models a test makes, so calls add up until clear().
    std::shared_ptr<RecordingLibraryDelegate> delegate = std::make_shared<RecordingLibraryDelegate>();
    std::shared_ptr<OVITunesLibraryVM> vm;
};

TEST_F(OVITunesLibraryVMTest, TheSourcesComeHalfASecondAfterThePlaylistsArriveAndAReloadDoesNotDoubleThem) {
    loadUntilPlaylistsArrive(3);
    EXPECT_EQ(delegate->calls().front(), "didBeginLoading(-)");
    // 0.49 and then 0.01 come to exactly kSourcesReportDelay (0.5), so the two checks hold the
    // report to that moment from both sides.
    clock->advance(0.49);
    EXPECT_TRUE(loads().empty()) << "never before half a second";
    clock->advance(0.01);
    EXPECT_EQ(loads(), (std::vector<std::string>{"didLoadItems([My Library,100,200],-)"}));
    // The script calls this list "Music"; the collection shows it under another name, which keeps
    // it apart from the section's header.
    EXPECT_EQ(delegate->lastLoadedItems[1]->name(), "Songs");

    // A second load while the first's report waits: the rows come once, from the new load alone.
    delegate->clear();
    // One playlist fewer than before: the new load ends at 2 entries where the old one ended at 3,
    // so the wait below cannot be satisfied by the old sources.
    scripted->script({song(1, "One")}, {playlist(100, "Music", 3, {1})});
    loadUntilPlaylistsArrive(2);
    // Starts a newer root load while the previous report is still waiting for its half second;
    // that older report must be dropped when its time comes.
    vm->loadRootItems();
    ASSERT_TRUE(fnd::test::eventually([&] { return vm->sourceItems().size() == 2; }));
    pump();
    // One second outlasts the delays of both loads, so a report that was wrongly kept would show
    // up as a second entry here.
    clock->advance(1);
    EXPECT_EQ(loads(), (std::vector<std::string>{"didLoadItems([My Library,100],-)"}));
}

// A library that did not open (the usual case without a music folder) still reports: its header alone.
TEST_F(OVITunesLibraryVMTest, WithoutALibraryTheHeaderAloneIsReported) {
    // This is a library object with nothing behind it, not a null pointer: the view model can
    // still ask it and is told that it did not open.
    make(OViTunesLibrary::make(nullptr));
    vm->loadRootItems();
    pump();
    clock->advance(0.5);
    // The complete call list is compared, so the end of loading has to come before the items, and
    // an extra call would fail too.
    EXPECT_EQ(delegate->calls(),
              (std::vector<std::string>{"didBeginLoading(-)", "didEndLoading(-)", "didLoadItems([My Library],-)"}));
}

TEST_F(OVITunesLibraryVMTest, TheHeaderIsTitledByPlatformVersion) {
    // 1014 lies just under kMusicTitleSince (1015) and 1015 is the first version with the newer
    // title. No version means kPlatformVersion, 2600, which is above the limit.
    const struct {
        std::optional<int> version;
        std::string title;
    } cases[] = {{1014, "iTunes Music"}, {1015, "Music"}, {std::nullopt, "Music"}};
    // If both keys had the same translation, the cases below would pass whichever title was
    // chosen.
    ASSERT_NE(fnd::Bundle::main()->localizedString("iTunes Music", "iTunes Music"),
              fnd::Bundle::main()->localizedString("Music", "Music"));
    for (const auto& test : cases) {
        // No library is given at all: the root entry is built from the platform version alone.
        make(nullptr, test.version);
        auto root = vm->makeRootItem();
        auto bundle = fnd::Bundle::main();
        EXPECT_EQ(root->name(), bundle ? bundle->localizedString(test.title, test.title) : test.title);
        EXPECT_EQ(root->identifier(), "My Library");
        EXPECT_EQ(root->sourceType(), OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
        EXPECT_EQ(root->type(), OVLocalLibraryRootItemType::root);
    }
}

TEST_F(OVITunesLibraryVMTest, APlaylistIsSelectedAndLoadedAtOnceAndPlaysWithinIt) {
    loadUntilPlaylistsArrive(3);
    clock->advance(0.5);
    // Held in locals because the recorder is cleared before they are used.
    const OVLibraryItem header = delegate->lastLoadedItems[0];
    const OVLibraryItem mine = delegate->lastLoadedItems[2];
    // The reported sources contain no "Albums" entry, so one is made by hand; the identifier is
    // what makes selectItem pass it on.
    auto albums = std::make_shared<OVLocalLibraryRootItem>();
    albums->setIdentifier(std::string(OVITunesLibraryVM::kAlbums));
    delegate->clear();
    // Three selections but two expected calls: the header's own selection must leave no trace.
    vm->selectItem(header);
    vm->selectItem(albums);
    vm->selectItem(mine);
    EXPECT_EQ(delegate->callsNamed("showChildren"),
              (std::vector<std::string>{"showChildren(Albums)", "showChildren(200)"}));

    // The item and the list each request named.
    std::vector<std::pair<std::string, std::string>> requests;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVPlayExtension::kPlayTriggerNotification, nullptr, nullptr, [&](const auto& notification) {
            const fnd::Value& info = notification.userInfo;
            const std::string* item = info[OVPlayExtension::kPlayItemKey].asString();
            const std::string* playlist = info[OVPlayExtension::kPlaylistKey].asString();
            // A missing key is recorded as a dash, so a request without a playlist differs from
            // one that names an empty string.
            requests.emplace_back(item ? *item : "-", playlist ? *playlist : "-");
        });
    // Song 1 is not in list 200, which holds song 2 alone. The later request still names 200,
    // because it takes the list loaded last and does not look for one that contains the song.
    auto first = OViTunesMediaItem::make(song(1, "One"));
    vm->playItem(first);
    // An ASSERT, since the next line would read past the end of an empty vector.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].second, "-") << "no playlist before one was loaded";

    delegate->clear();
    vm->loadChildren(mine);
    // Neither the queue nor the clock is touched after loadChildren: the songs are in memory and
    // the calls are made before it returns.
    EXPECT_EQ(delegate->calls(),
              (std::vector<std::string>{"didEndLoading(200)", "reloadItem(200)", "didLoadItems([2],200)"}));
    EXPECT_EQ(vm->loadRequest(), nullptr);
    // Loading a root entry must not replace the parent, or the next play request would name
    // "Albums" as its playlist.
    vm->loadChildren(albums);
    EXPECT_EQ(vm->selectedParentItem(), mine) << "only a library list becomes the parent";
    vm->playItem(first);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], (std::pair<std::string, std::string>{first->identifier(), mine->identifier()}));
    fnd::NotificationCenter::defaultCenter().remove(observation);
}

// A music folder being scanned: its rows grow while the chosen list is shown. A change before the sources were
// reported waits for them; the first change after is shown at once, the next ones once per interval, and the
// outline's older entry leads to the newest songs.
TEST_F(OVITunesLibraryVMTest, GrowingRowsRefreshTheChosenListAtAMeasuredPace) {
    scripted->script({song(1, "One")}, {playlist(100, "Music", 3, {1})});
    ASSERT_TRUE(scripted->reloadData().ok());
    // Taken from the view model so that the change notices below come from the very object it
    // listens to.
    std::shared_ptr<OViTunesLibrary> library = vm->iTunesLibrary();
    loadUntilPlaylistsArrive(2);
    // This entry is kept through the refreshes that follow and used again at the end, like an
    // outline row that was never rebuilt.
    const OVLibraryItem songs = vm->sourceItems()[1];
    // New rows are scripted and read in before the notice goes out, so a read set off by the
    // notice finds them. The playlist keeps its id and name and only its songs grow, which is why
    // the outline has nothing to redraw.
    auto grow = [&](std::vector<uint64_t> ids) {
        std::vector<media::LibraryMediaItem> items;
        for (uint64_t id : ids) {
            items.push_back(song(id, "Song " + std::to_string(id)));
        }
        scripted->script(std::move(items), {playlist(100, "Music", 3, ids)});
        ASSERT_TRUE(scripted->reloadData().ok());
        library->rowsDidChange(ids.size(), false);
    };
    // Root reports end in ",-)" and songs of the list in ",100)", so the suffix separates the two
    // kinds of didLoadItems.
    auto loadedSongs = [&] {
        std::vector<std::string> shown;
        for (const std::string& call : loads()) {
            if (call.ends_with(",100)")) {
                shown.push_back(call);
            }
        }
        return shown;
    };

    grow({1, 2});
    pump();
    EXPECT_TRUE(loadedSongs().empty()) << "nothing before the sources are reported";
    clock->advance(0.5);
    vm->loadChildren(songs);
    // Whether the read lands before the choice or after it, the list ends with the grown rows.
    ASSERT_TRUE(fnd::test::eventually(
        [&] { return !loadedSongs().empty() && loadedSongs().back() == "didLoadItems([1,2],100)"; }));

    delegate->clear();
    // Both changes fall into the interval opened by the earlier refresh and are answered by one
    // read: [1,2,3] is never shown by itself, only [1,2,3,4].
    grow({1, 2, 3});
    grow({1, 2, 3, 4});
    pump();
    clock->advance(0.9);
    pump();
    EXPECT_TRUE(loadedSongs().empty()) << "at most one read per interval";
    // 0.9 + 0.1 completes kRowsRefreshInterval (1.0), counted from the first refresh, since the
    // clock has stood still from then on.
    clock->advance(0.1);
    ASSERT_TRUE(fnd::test::eventually([&] { return !loadedSongs().empty(); }));
    EXPECT_EQ(loadedSongs(), (std::vector<std::string>{"didLoadItems([1,2,3,4],100)"}));
    EXPECT_EQ(delegate->callsNamed("didLoadItems").size(), 1u) << "the same lists leave the outline alone";

    delegate->clear();
    vm->loadChildren(songs);
    EXPECT_EQ(loadedSongs(), (std::vector<std::string>{"didLoadItems([1,2,3,4],100)"}));
}

TEST_F(OVITunesLibraryVMTest, TotalDurationIsFormattedOnTheMainQueue) {
    // 200,000 + 100,000 ms is 300 s, so 5 min 0 sec. 3,000,000 + 725,000 ms is 3,725 s: one hour
    // (3,600) leaves 125 s, so 2 min 5 sec. The hour part appears only once there is a full hour,
    // and an empty list still gives a text.
    const struct {
        std::vector<uint64_t> milliseconds;
        std::string text;
    } cases[] = {{{200'000, 100'000}, "5 min 0 sec"}, {{3'000'000, 725'000}, "1 hr 2 min 5 sec"}, {{}, "0 min 0 sec"}};
    for (const auto& test : cases) {
        OVLibraryItems items;
        for (uint64_t length : test.milliseconds) {
            items.push_back(OViTunesMediaItem::make(song(items.size() + 1, "Song", length)));
        }
        std::optional<std::string> text;
        bool onMain = false;
        vm->totalDuration(items, [&](std::string total) {
            // Set before the text, because the text is what ends the wait below; by then this flag
            // is known.
            onMain = fnd::DispatchQueue::isMainThread();
            text = std::move(total);
        });
        ASSERT_TRUE(fnd::test::eventually([&] { return text.has_value(); }));
        EXPECT_EQ(*text, test.text);
        EXPECT_TRUE(onMain);
    }
}

TEST_F(OVITunesLibraryVMTest, TheColumnAsksForNoSortAndItsPlaylistRequestNeedsTheLocalModel) {
    EXPECT_EQ(vm->sortType(), 0);
    // The column may hand in a sort type, but it is ignored and the getter stays at 0.
    vm->setSortType(2);
    EXPECT_EQ(vm->sortType(), 0);
    bool answered = false;
    // The fixture never sets a local library model. The completion is then not called at all, not
    // even with empty lists, so a caller must not wait for it.
    vm->fetchPlaylists([&](auto, auto) { answered = true; });
    pump();
    EXPECT_FALSE(answered) << "without the local library's model nothing is asked";
}

} // namespace
