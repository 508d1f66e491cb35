/*
 * Drives the music browser controller through its public calls and checks what its source
 * browsers, shared outline, stored defaults and views end up holding. A fixture installs
 * factories, loadBrowsers calls them and requests the root lists, and the last awaited report
 * selects the stored entry, so factories must be set before loading and reports must come after
 * it. Most cases use fakes that record calls and report on demand, while the later ones run real
 * browsers and wait for their work. The temporary home holds the stored entry, and the signed-in
 * account is shared state that the three-source fixture clears around its tests.
 */
#include "app/browser/OVITunesMusicBrowser.h"
#include "app/browser/OVLocalLibraryVM.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVRadioExtension.h"
#include "app/browser/testsupport/FakeBrowser.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/media/OVFinderMediaItem.h"
#include "app/media/OViTunesItemCollection.h"
#include "app/media/OViTunesLibrary.h"
#include "app/media/testsupport/MediaLibraryTest.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/music/OVPlayExtension.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using browser::test::FakeBrowser;
using browser::test::FakeListColumn;
using browser::test::NamedItem;
using Type = OVMusicDataStoreType;

// Gives the controller a local source alone, so a single root report is enough to finish loading.
class OVMusicBrowserControllerTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        home = std::make_unique<settings::test::TemporaryHome>();
        controller = std::make_shared<OVMusicBrowserController>();
        // The factory keeps a second reference to the browser it returns, so a test can report on
        // and inspect the very object the controller uses. Until the controller calls it, local is
        // null.
        controller->setLocalBrowserFactory([this] {
            local = OVMusicBrowser::make<FakeBrowser>(Type::OVMusicDataStoreTypeLocal, std::vector<int>{0, 0}, "local");
            return local;
        });
    }
    // The controller goes first because its factory captures this fixture and writes to local. The
    // temporary home outlives both the controller and the browser.
    void TearDown() override {
        controller.reset();
        local.reset();
        home.reset();
        UiTest::TearDown();
    }
    // The local browser's root list arrives.
    void reportRoot() { local->didLoadItems({NamedItem::make("My Library")}, nullptr); }

    std::unique_ptr<settings::test::TemporaryHome> home;
    std::shared_ptr<OVMusicBrowserController> controller;
    std::shared_ptr<FakeBrowser> local;
};

TEST_F(OVMusicBrowserControllerTest, LayingOutTwiceLeavesFourActiveConstraintsWithTheSecondHeight) {
    auto container = controller->browserContainerView();
    ASSERT_NE(container, nullptr);
    controller->layoutBrowserView(577); // not in a superview yet: nothing
    EXPECT_TRUE(controller->browserContainerConstraint().empty());

    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1000, 900), ui::Window::kTitled);
    window->contentView()->addSubview(container);
    controller->layoutBrowserView(577);
    // Copied rather than bound by reference, so it still names the first layout's constraints if
    // the second layout refills the controller's list.
    const auto first = controller->browserContainerConstraint();
    controller->layoutBrowserView(400);
    const auto& second = controller->browserContainerConstraint();
    ASSERT_EQ(second.size(), 4u);
    for (const auto& constraint : first) {
        EXPECT_FALSE(constraint->isActive());
    }
    // Two-item constraints sit on the superview, the height on the container itself.
    auto installed = window->contentView()->constraints();
    installed.insert(installed.end(), container->constraints().begin(), container->constraints().end());
    // Counting what is installed on the views catches constraints the controller no longer lists.
    // If the first layout's set stayed active beside the second, the count would be 8 instead of
    // 4. Constraints that do not touch the container are skipped.
    int active = 0;
    for (const auto& constraint : installed) {
        const bool pinsContainer =
            constraint->firstItem() == container.get() || constraint->secondItem() == container.get();
        if (constraint->isActive() && pinsContainer) {
            ++active;
        }
    }
    EXPECT_EQ(active, 4);
    // The list's order matters here: index 2 must be the height. The width of 1000 comes from the
    // window, since layoutBrowserView is given a height only.
    EXPECT_EQ(second[2]->constant(), 400.0);
    EXPECT_EQ(container->frame().size.height, 400.0);
    EXPECT_EQ(container->frame().size.width, 1000.0);
}

TEST_F(OVMusicBrowserControllerTest, ItKeepsThePlayExtensionAndColoursItsViews) {
    ASSERT_EQ(controller->extensions().size(), 1u);
    EXPECT_NE(controller->extensions()[0], nullptr);
    ASSERT_NE(controller->browserScrollView(), nullptr);
    // The nib builder hands over the scroll view and the browser view separately and never joins
    // them, so this equality shows that the controller made one the document of the other.
    EXPECT_EQ(controller->browserView(), controller->browserScrollView()->documentView());
}

TEST_F(OVMusicBrowserControllerTest, TheSavedEntryIsSelectedOnceTheRootRowsHaveArrived) {
    controller->loadBrowsers(std::nullopt);
    ASSERT_EQ(controller->browsers().size(), 1u);
    auto source = controller->rootColumn();
    ASSERT_EQ(source->rootColumns.size(), 1u);
    EXPECT_EQ(source->rootColumns[0], local->root());
    // The fake's vector gives the number of children per top-level entry, so {0, 0} makes two
    // childless entries and therefore 2 rows.
    EXPECT_EQ(source->outlineView.lock()->numberOfRows(), 2);
    // While a root list is outstanding the outline refuses selection, which keeps a click from
    // competing with the stored entry still to be applied.
    EXPECT_FALSE(source->outlineView.lock()->isSelectable());
    EXPECT_EQ(local->vm().calls, std::vector<std::string>{"loadRootItems"});
    // This counts the root lists still awaited, not the requests made so far: it falls as reports
    // arrive.
    EXPECT_EQ(controller->rootDataRequestedBrowserCount(), 1);
    EXPECT_FALSE(controller->isBrowserLoaded());
    EXPECT_TRUE(local->selectedRoots.empty());

    reportRoot();
    EXPECT_TRUE(controller->isBrowserLoaded());
    // The home is new, so no entry is stored and the default "All Songs" is chosen.
    EXPECT_EQ(local->selectedRoots, std::vector<std::string>{"All Songs"});
    reportRoot(); // a second report selects nothing more
    EXPECT_EQ(local->selectedRoots.size(), 1u);
}

TEST_F(OVMusicBrowserControllerTest, ASavedEntryOfASourceNotShownFallsBackToAllSongs) {
    struct Case {
        fnd::Dictionary saved;
        std::vector<std::string> selected;
        fnd::Dictionary stored;
    };
    // Type 0 is the local source, so its playlist is selected and the record stays. Type 3 is
    // radio, which has no browser here, so the choice falls back to "All Songs" and the stored
    // record is rewritten. Type 9 matches no source: nothing is selected and the record is left
    // untouched.
    const Case cases[] = {
        {{{"CollectionType", 0}, {"Identifier", "playlist-7"}},
         {"playlist-7"},
         {{"CollectionType", 0}, {"Identifier", "playlist-7"}}},
        {{{"CollectionType", 3}, {"Identifier", "Local"}},
         {"All Songs"},
         {{"CollectionType", 0}, {"Identifier", "All Songs"}}},
        {{{"CollectionType", 9}, {"Identifier", "x"}}, {}, {{"CollectionType", 9}, {"Identifier", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.at("Identifier").stringValue());
        OVDefaults::sharedDefaults()->setSelectedCollectionItem(c.saved);
        // Loading again makes a new local browser, so selectedRoots starts empty for each case and
        // holds that case's selections alone.
        controller->loadBrowsers(std::nullopt);
        reportRoot();
        EXPECT_EQ(local->selectedRoots, c.selected);
        EXPECT_EQ(OVDefaults::sharedDefaults()->selectedCollectionItem(), c.stored);
    }
}

TEST_F(OVMusicBrowserControllerTest, TheRouterItemIsRevealedAndNamedByIdentifier) {
    // The item reaches the local browser during loading, before any root list has arrived. The
    // later root selection is then recorded as plain "All Songs", with no reveal attached.
    controller->loadBrowsers(OVMediaItemRef{"song-9", "/music/song-9.mp3"});
    ASSERT_NE(local->selectedItem(), nullptr);
    EXPECT_EQ(local->selectedItem()->identifier(), "song-9");
    reportRoot();
    // The path is empty, so the item can be named by its identifier alone. The fake records the
    // entry and the item to reveal in one string, which shows they travelled in the same call.
    controller->selectSource({{"CollectionType", 0}, {"Identifier", "Most Played"}}, OVMediaItemRef{"song-2", ""});
    EXPECT_EQ(local->selectedRoots, (std::vector<std::string>{"All Songs", "Most Played reveal song-2"}));
}

// A local browser that also takes the local library's editing requests, and records them.
class EditingLocalBrowser : public FakeBrowser, public OVMusicLocalLibraryAction {
public:
    EditingLocalBrowser() : FakeBrowser(Type::OVMusicDataStoreTypeLocal, {0, 0}, "local") {}
    void addNewPlaylist() override { requests.push_back("addNewPlaylist"); }
    void createPlaylist(std::function<void(Playlist)> completion) override {
        requests.push_back("createPlaylist");
        // Answers at once with no playlist, so a caller can tell that its own callback was passed
        // through and run.
        completion(nullptr);
    }
    void addFiles(const MediaItems& items) override { requests.push_back("addFiles " + names(items)); }
    void importDroppedFiles(const MediaItems& items, int64_t row) override {
        requests.push_back("importDroppedFiles " + names(items) + " at " + std::to_string(row));
    }
    void addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) override {
        requests.push_back("addItemsToPlaylist " + names(items) + " to " + playlist->name());
    }
    // Records how many identifiers came, not which ones: {"s1", "s2"} for a playlist called Mix
    // gives "addItemsToPlaylistByIdentifier 2 to Mix".
    void addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers,
                                        const Playlist& playlist) override {
        requests.push_back("addItemsToPlaylistByIdentifier " + std::to_string(identifiers.size()) + " to " +
                           playlist->name());
    }
    // Requests only the local library serves: nothing may pass them on.
    void deleteSelectedSongs() override { requests.push_back("deleteSelectedSongs"); }

    // Kept in order of arrival, so comparing the whole list also proves that no further request
    // was passed on.
    std::vector<std::string> requests;

private:
    // Joins the names with commas and no spaces, as in "a.mp3,b.mp3". The items must not be null,
    // and an empty list gives an empty string.
    static std::string names(const MediaItems& items) {
        std::string text;
        for (const auto& item : items) {
            text += (text.empty() ? "" : ",") + item->name();
        }
        return text;
    }
};

// The three sources as fakes: radio (one section of three entries: 4 rows), the local library (2 rows), the Music
// library (one folder of two: 3 rows). Every browser the factories make is kept, so a remade radio source shows.
class ThreeSourcesTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        home = std::make_unique<settings::test::TemporaryHome>();
        // The account is shared beyond this fixture, so it is cleared here and again in TearDown.
        // A sign-in left over from one test would change which source the next one selects.
        OVCoreEnvironment::setActiveUserAccount({});
        controller = std::make_shared<OVMusicBrowserController>();
        OVMusicBrowserController::BrowserFactories factories;
        factories.radio = [this] {
            radios.push_back(
                OVMusicBrowser::make<FakeBrowser>(Type::OVMusicDataStoreTypeRadio, std::vector<int>{3}, "radio"));
            return radios.back();
        };
        factories.local = [this] {
            local = OVMusicBrowser::make<EditingLocalBrowser>();
            return local;
        };
        factories.musicLibrary = [this] {
            library =
                OVMusicBrowser::make<FakeBrowser>(Type::OVMusicDataStoreTypeITunes, std::vector<int>{2}, "library");
            return library;
        };
        controller->setBrowserFactories(factories);
    }
    void TearDown() override {
        controller.reset();
        radios.clear();
        local.reset();
        library.reset();
        OVCoreEnvironment::setActiveUserAccount({});
        home.reset();
        UiTest::TearDown();
    }
    // The account is set as a function that returns its record; setting {} in its place signs out.
    static void signIn() {
        OVCoreEnvironment::setActiveUserAccount([] { return fnd::Value(fnd::Dictionary{{"Email", "a@b.c"}}); });
    }
    // Stands for a root list arriving. What the item is called does not matter to these tests,
    // only that the report came.
    static void report(FakeBrowser& browser) { browser.didLoadItems({NamedItem::make("root")}, nullptr); }
    // Leaves the controller fully loaded with the stored entry already selected. Loading must come
    // first, because the factories fill radios, local and library, and radios.back() is undefined
    // on an empty vector.
    void loadAll() {
        controller->loadBrowsers(std::nullopt);
        report(*radios.back());
        report(*local);
        report(*library);
    }
    std::shared_ptr<FakeBrowser> radio() const { return radios.back(); }
    // Builds a record in the shape the defaults store. The type is 64 bits wide so that a case can
    // pass a value beyond 16 bits.
    static fnd::Dictionary record(int64_t type, const std::string& identifier) {
        return {{"CollectionType", type}, {"Identifier", identifier}};
    }
    static fnd::Dictionary stored() { return OVDefaults::sharedDefaults()->selectedCollectionItem(); }

    std::unique_ptr<settings::test::TemporaryHome> home;
    std::shared_ptr<OVMusicBrowserController> controller;
    // Oldest first, so back() is the radio source in use and the size tells how many times one was
    // made.
    std::vector<std::shared_ptr<FakeBrowser>> radios;
    std::shared_ptr<EditingLocalBrowser> local;
    std::shared_ptr<FakeBrowser> library;
};

TEST_F(ThreeSourcesTest, TheOutlineHoldsRadioLocalAndLibraryAndTheEntryWaitsForTheThirdRootList) {
    controller->loadBrowsers(std::nullopt);
    std::vector<Type> order;
    for (const auto& browser : controller->browsers()) {
        order.push_back(browser->sourceType());
    }
    EXPECT_EQ(order, (std::vector<Type>{Type::OVMusicDataStoreTypeRadio, Type::OVMusicDataStoreTypeLocal,
                                        Type::OVMusicDataStoreTypeITunes}));
    auto source = controller->rootColumn();
    ASSERT_EQ(source->rootColumns.size(), 3u);
    EXPECT_EQ(source->rootColumns[0], radio()->root());
    EXPECT_EQ(source->rootColumns[1], local->root());
    EXPECT_EQ(source->rootColumns[2], library->root());
    EXPECT_EQ(source->rootColumnHash.at(Type::OVMusicDataStoreTypeITunes), library->root());
    EXPECT_EQ(source->columnWidth, 216.0f);
    // Each top-level entry takes a row as well as its children: radio 1 + 3, local 2 with no
    // children, Music library 1 + 2, which makes 9.
    EXPECT_EQ(source->outlineView.lock()->numberOfRows(), 4 + 2 + 3);
    EXPECT_FALSE(source->outlineView.lock()->isSelectable());
    // The cast gives the braced list a single element type, without which it would not compile,
    // since local points to a derived class.
    for (FakeBrowser* browser : {radio().get(), static_cast<FakeBrowser*>(local.get()), library.get()}) {
        EXPECT_EQ(browser->vm().calls, std::vector<std::string>{"loadRootItems"});
        EXPECT_EQ(browser->root()->outlineView, source->outlineView.lock());
    }
    ASSERT_NE(controller->radioExtension(), nullptr);
    EXPECT_EQ(controller->rootDataRequestedBrowserCount(), 3);

    // Two of three reports: still loading, so the gate's rebuild is refused.
    report(*library);
    // The reports come in a different order from the sources, so loading has to depend on how many
    // are still awaited and not on which one comes last.
    report(*radio());
    EXPECT_FALSE(controller->isBrowserLoaded());
    EXPECT_TRUE(local->selectedRoots.empty());
    controller->rebuildSources(true);
    EXPECT_EQ(radios.size(), 1u);

    report(*local);
    EXPECT_TRUE(controller->isBrowserLoaded());
    EXPECT_EQ(local->selectedRoots, std::vector<std::string>{"All Songs"});
    EXPECT_TRUE(radio()->selectedRoots.empty());
    EXPECT_TRUE(library->selectedRoots.empty());
    // Nothing was stored before, so the default choice is itself written back.
    EXPECT_EQ(stored(), record(0, "All Songs"));
}

// What a saved record selects, and what is stored after.
TEST_F(ThreeSourcesTest, TheSavedRecordPicksItsSource) {
    struct Case {
        const char* name;
        std::optional<fnd::Dictionary> saved;
        bool signedIn;
        std::vector<std::string> radio, local, library;
        fnd::Dictionary stored;
    };
    // The type is compared by its low 16 bits: 65536 + 4 leaves 4, the Music library, while the
    // stored record keeps the full number. A type of -1, or the text "3", matches no source, so
    // nothing is selected and the record stays as it was. Signed out, a radio record is replaced
    // by "All Songs".
    const Case cases[] = {
        {"first launch", std::nullopt, false, {}, {"All Songs"}, {}, record(0, "All Songs")},
        {"radio signed out", record(3, "Local"), false, {}, {"All Songs"}, {}, record(0, "All Songs")},
        {"radio signed in", record(3, "Local"), true, {"Local"}, {}, {}, record(3, "Local")},
        {"music library", record(4, "pl-7"), false, {}, {}, {"pl-7"}, record(4, "pl-7")},
        {"read as 16 bits", record(65536 + 4, "pl-7"), false, {}, {}, {"pl-7"}, record(65536 + 4, "pl-7")},
        {"no source", record(9, "x"), true, {}, {}, {}, record(9, "x")},
        {"negative", record(-1, "x"), true, {}, {}, {}, record(-1, "x")},
        {"type as text",
         fnd::Dictionary{{"CollectionType", "3"}, {"Identifier", "Local"}},
         true,
         {},
         {},
         {},
         fnd::Dictionary{{"CollectionType", "3"}, {"Identifier", "Local"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first case finds nothing stored: its home is new.
        if (c.saved) {
            OVDefaults::sharedDefaults()->setSelectedCollectionItem(*c.saved);
        }
        // The account is set before loading because it decides whether a radio record is honoured,
        // and it is set in every case because the previous case's account would otherwise remain.
        c.signedIn ? signIn() : OVCoreEnvironment::setActiveUserAccount({});
        loadAll();
        EXPECT_EQ(radio()->selectedRoots, c.radio);
        EXPECT_EQ(local->selectedRoots, c.local);
        EXPECT_EQ(library->selectedRoots, c.library);
        EXPECT_EQ(stored(), c.stored);
    }
}

// After a sign-in or sign-out the radio source is made anew in first place; only it loads again, and its one report
// selects the entry the account change chose.
TEST_F(ThreeSourcesTest, ARebuildRemakesRadioInFirstPlaceAndSelectsOnItsReport) {
    struct Case {
        bool signedIn;
        std::vector<std::string> radio, local;
        fnd::Dictionary stored;
    };
    // Both cases first select playlist-1 during loading. Signing in then moves the choice to
    // radio's "Local" and leaves the local list at one selection; signing out adds "All Songs" as
    // a second selection in the local source.
    for (const Case& c : {Case{true, {"Local"}, {"playlist-1"}, record(3, "Local")},
                          Case{false, {}, {"playlist-1", "All Songs"}, record(0, "All Songs")}}) {
        SCOPED_TRACE(c.signedIn ? "signed in" : "signed out");
        OVDefaults::sharedDefaults()->setSelectedCollectionItem(record(0, "playlist-1"));
        c.signedIn ? signIn() : OVCoreEnvironment::setActiveUserAccount({});
        // Restarts the count for this case: loading makes one radio source and the rebuild makes
        // the second.
        radios.clear();
        loadAll();
        // This reference keeps the replaced browser alive, so its torn-down state can still be
        // read after the controller has let it go.
        auto old = radio();
        old->root()->selectedIndices = ui::IndexSet::withIndex(1);

        controller->rebuildSources(c.signedIn);
        ASSERT_EQ(radios.size(), 2u);
        auto fresh = radio();
        ASSERT_EQ(controller->browsers().size(), 3u);
        EXPECT_EQ(controller->browsers()[0], fresh);
        EXPECT_TRUE(old->columns().empty()) << "the old radio source is torn down";
        EXPECT_TRUE(old->root()->selectedIndices.isEmpty()) << "the outline's selection is cleared";
        auto source = controller->rootColumn();
        ASSERT_EQ(source->rootColumns.size(), 3u);
        EXPECT_EQ(source->rootColumns[0], fresh->root());
        EXPECT_EQ(source->rootColumnHash.at(Type::OVMusicDataStoreTypeRadio), fresh->root());
        auto rootLoads = [](FakeBrowser& browser) {
            return std::count(browser.vm().calls.begin(), browser.vm().calls.end(), "loadRootItems");
        };
        EXPECT_EQ(rootLoads(*fresh), 1);
        EXPECT_EQ(rootLoads(*local), 1);
        EXPECT_EQ(rootLoads(*library), 1);
        // The local and Music library lists are kept, so only the new radio source is awaited, and
        // its one report is enough to finish.
        EXPECT_EQ(controller->rootDataRequestedBrowserCount(), 1);
        // The new choice is stored during the rebuild, before the fresh source reports; the
        // selection itself follows after the report.
        EXPECT_EQ(stored(), c.stored);

        report(*fresh);
        EXPECT_EQ(fresh->selectedRoots, c.radio);
        EXPECT_EQ(local->selectedRoots, c.local);
        EXPECT_TRUE(library->selectedRoots.empty());
    }
}

TEST_F(ThreeSourcesTest, ASignOutAnywhereRebuildsThroughTheRadioGate) {
    signIn();
    loadAll();
    // The notification carries no account state here, so what counts is the account set when it is
    // posted. The first post finds one and leaves the sources alone; the second, after the account
    // is cleared, causes the rebuild.
    fnd::NotificationCenter::defaultCenter().post(OVRadioExtension::kAccountUpdateNotification);
    EXPECT_EQ(radios.size(), 1u) << "an account is still signed in";
    OVCoreEnvironment::setActiveUserAccount({});
    fnd::NotificationCenter::defaultCenter().post(OVRadioExtension::kAccountUpdateNotification);
    ASSERT_EQ(radios.size(), 2u);
    EXPECT_EQ(controller->browsers()[0], radio());
    EXPECT_EQ(stored(), record(0, "All Songs"));
}

// The sections share one outline: rows coming or going in one section move the remembered rows of those below it.
TEST_F(ThreeSourcesTest, RowShiftsMoveOnlyTheSectionsBelow) {
    loadAll();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<size_t> radio, local, library;
    };
    // Radio holds rows 0 to 3, local 4 and 5, the Music library 6 to 8, with rows 1, 4 and 7
    // remembered. Removing two local rows moves 7 to 5 and leaves 4 alone. Adding three radio rows
    // moves 4 to 7 and 7 to 10. A column that belongs to no source moves nothing.
    const Case cases[] = {
        {"two local rows go", [&] { controller->didRemoveRows(2, *local->root()); }, {1}, {4}, {5}},
        {"three radio rows come", [&] { controller->didInsertRows(3, *radio()->root()); }, {1}, {7}, {10}},
        {"library rows: none below", [&] { controller->didInsertRows(3, *library->root()); }, {1}, {4}, {7}},
        {"a column of no source",
         [&] { controller->didInsertRows(3, *std::make_shared<FakeListColumn>(10)); },
         {1},
         {4},
         {7}},
    };
    auto rows = [](const FakeBrowser& browser) { return browser.root()->selectedIndices.toVector(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the same browsers, so the remembered rows are set anew before each
        // change; otherwise one case's shift would add to the next.
        radio()->root()->selectedIndices = ui::IndexSet::withIndex(1);
        local->root()->selectedIndices = ui::IndexSet::withIndex(4);
        library->root()->selectedIndices = ui::IndexSet::withIndex(7);
        c.change();
        EXPECT_EQ(rows(*radio()), c.radio);
        EXPECT_EQ(rows(*local), c.local);
        EXPECT_EQ(rows(*library), c.library);
    }
}

TEST_F(ThreeSourcesTest, TheMusicLibrarysPlaylistRequestsReachTheLocalBrowser) {
    loadAll();
    auto playlist = std::make_shared<OViTunesItemCollection>("Mix", std::nullopt);
    const OVMusicLocalLibraryAction::MediaItems songs{OVFinderMediaItem::make("/m/a.mp3"),
                                                      OVFinderMediaItem::make("/m/b.mp3")};
    OVMusicLocalLibraryAction& actions = *controller;
    bool completed = false;
    // The flag turns true only if the callback runs and receives no playlist, so a dropped
    // callback fails the check too.
    actions.createPlaylist([&](auto made) { completed = made == nullptr; });
    actions.addFiles(songs);
    actions.importDroppedFiles(songs, 3);
    actions.addItemsToPlaylist(songs, playlist);
    actions.addItemsToPlaylistByIdentifier({"s1", "s2"}, playlist);
    // The controller accepts this call but must not forward it, so it is missing from the expected
    // list below.
    actions.deleteSelectedSongs();
    EXPECT_TRUE(completed);
    EXPECT_EQ(
        local->requests,
        (std::vector<std::string>{"createPlaylist", "addFiles a.mp3,b.mp3", "importDroppedFiles a.mp3,b.mp3 at 3",
                                  "addItemsToPlaylist a.mp3,b.mp3 to Mix", "addItemsToPlaylistByIdentifier 2 to Mix"}));
}

TEST_F(ThreeSourcesTest, WithoutALocalLibraryANewPlaylistIsAnsweredWithNone) {
    // A null factory leaves the local source out, so loading makes radio and the Music library
    // only.
    controller->setLocalBrowserFactory(nullptr);
    controller->loadBrowsers(std::nullopt);
    EXPECT_EQ(controller->browsers().size(), 2u);
    int answers = 0;
    // An answer of none adds 1 and a real playlist adds 100, so a total of 1 means exactly one
    // answer, and that it was none.
    controller->createPlaylist([&](auto made) { answers += made == nullptr ? 1 : 100; });
    controller->addFiles({OVFinderMediaItem::make("/m/a.mp3")});
    EXPECT_EQ(answers, 1);
}

// The real local and Music-library browsers, the music library unable to open (no music folder, the usual case):
// the Music library still reports its header, so the browser finishes loading; and its song lists offer the local
// library's playlists.
TEST_F(ThreeSourcesTest, AMusicLibraryThatCannotOpenStillLetsTheBrowserLoad) {
    // Installed before the browsers are made, so the Music library's delayed report waits for the
    // test to advance the time.
    fnd::ScopedManualClock clock;
    std::shared_ptr<OVLocalMusicBrowser> realLocal;
    std::shared_ptr<OVITunesMusicBrowser> realLibrary;
    OVMusicBrowserController::BrowserFactories factories;
    factories.radio = [this] {
        radios.push_back(
            OVMusicBrowser::make<FakeBrowser>(Type::OVMusicDataStoreTypeRadio, std::vector<int>{3}, "radio"));
        return radios.back();
    };
    factories.local = [&] { return realLocal = OVMusicBrowser::make<OVLocalMusicBrowser>(); };
    factories.musicLibrary = [&] {
        OVITunesMusicBrowser::Services services;
        // A library made from null cannot open, which puts the browser on the path where it has
        // only its header to report.
        services.libraryVM.library = [] { return OViTunesLibrary::make(nullptr); };
        return realLibrary = OVMusicBrowser::make<OVITunesMusicBrowser>(services);
    };
    controller->setBrowserFactories(factories);
    controller->loadBrowsers(std::nullopt);
    ASSERT_TRUE(realLocal && realLibrary);
    // Both browsers must share one local library model, since that is where the Music library's
    // song lists get the playlists they offer.
    EXPECT_EQ(realLibrary->iTunesLibraryVM()->localLibraryVM(), realLocal->localLibraryVM());

    report(*radio());
    // Three lists are awaited and radio's report leaves two. The real local library reports in its
    // own time, so the test waits for the count to reach 1, which is the Music library.
    ASSERT_TRUE(fnd::test::eventually([&] { return controller->rootDataRequestedBrowserCount() == 1; }))
        << "the local library's root list";
    EXPECT_FALSE(controller->isBrowserLoaded());
    // The remaining report is held back by this delay on the manual clock, so the check above for
    // not yet loaded cannot race with it.
    clock->advance(OVITunesLibraryVM::kSourcesReportDelay);
    ASSERT_TRUE(fnd::test::eventually([&] { return controller->isBrowserLoaded(); }));
    EXPECT_EQ(stored(), record(0, "All Songs"));
    for (const auto& browser : controller->browsers()) {
        browser->tearDown();
    }
}

// The main menu's add-tracks command over the real local library (the fixture store) in a headless window.
class ShowLocalSectionTest : public media::test::MediaLibraryTest {
protected:
    void SetUp() override {
        MediaLibraryTest::SetUp();
        // The shared application is set before the window is made and cleared after the window has
        // closed.
        app = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1100, 700), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        controller = std::make_shared<OVMusicBrowserController>();
        controller->setLocalBrowserFactory([this] {
            OVLocalMusicBrowser::Services services;
            services.libraryVM.storeCoordinator = store();
            services.libraryVM.pausePlayback = [] {};
            local = OVMusicBrowser::make<OVLocalMusicBrowser>(services);
            return local;
        });
        window->contentView()->addSubview(controller->browserContainerView());
        controller->layoutBrowserView(577);
        controller->loadBrowsers(std::nullopt);
        // The real store loads asynchronously, so the tests start only once the root list has
        // arrived and the first entry can be selected.
        ASSERT_TRUE(home_.waitFor([&] { return controller->isBrowserLoaded(); }));
        // A scripted answer without files lets the picker be asked for and counted without anyone
        // having to choose.
        ui::OpenPanel::setScriptedAnswer(std::nullopt);
    }
    // The local browser is torn down while the controller still exists, and pending work is
    // settled before the window and application go. The null check covers a SetUp that stopped
    // before the factory ran.
    void TearDown() override {
        ui::OpenPanel::clearScriptedAnswer();
        if (local) {
            local->tearDown();
        }
        controller.reset();
        local.reset();
        home_.settle();
        window->close();
        window.reset();
        ui::Application::setShared(nullptr);
        app.reset();
    }
    // Selecting in the root column reaches the model later, so this waits until the model's first
    // selected playlist is the one asked for. That list may be empty or start with a null entry
    // while the change is under way.
    void show(const std::string& identifier) {
        local->rootColumn()->selectPlaylist(identifier);
        ASSERT_TRUE(home_.waitFor([&] {
            const auto& selected = local->localLibraryVM()->selectedPlaylists();
            return !selected.empty() && selected.front() && selected.front()->identifier() == identifier;
        }));
    }

    // As a member it is in place before SetUp makes the controller and the real browser.
    fnd::ScopedManualClock clock;
    std::shared_ptr<ui::Application> app;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVMusicBrowserController> controller;
    std::shared_ptr<OVLocalMusicBrowser> local;
};

// Typing in a text field gives way to the section; the picker opens for a user playlist or "All Songs", never for
// the lists the library fills itself.
TEST_F(ShowLocalSectionTest, TheSectionTakesTheFocusAndOnlyAListFilesCanJoinOpensThePicker) {
    struct Case {
        const char* shown;
        int pickers;
    };
    const Case cases[] = {{OVLocalLibraryVM::kRecentlyPlayed, 0},
                          {OVLocalLibraryVM::kMostPlayed, 0},
                          {media::test::MediaStoreFixtureLibrary::kJazz, 1},
                          {OVLocalLibraryVM::kAllSongs, 1}};
    auto field = std::make_shared<ui::TextField>(ui::Rect(0, 650, 200, 24));
    window->contentView()->addSubview(field);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        show(c.shown);
        // Focus goes back to the field in every pass, because the pass before left it on the
        // outline and the focus check would then prove nothing.
        window->makeFirstResponder(field.get());
        // The count runs on across passes, so each case compares the difference: 0 for the two
        // lists the library fills, 1 for the Jazz playlist and "All Songs".
        const int asked = ui::OpenPanel::askedCount();
        controller->showLocalSection();
        EXPECT_EQ(window->firstResponder(), local->rootColumn()->outlineView.get());
        EXPECT_EQ(ui::OpenPanel::askedCount() - asked, c.pickers);
        home_.settle();
    }
}

} // namespace
