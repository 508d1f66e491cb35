// The library browser in the main window, and the media files the program is asked to open.
#include "app/mainwindow/RouterTest.h"

#include "app/core/OVAppState.h"
#include "app/core/OVAppStateRegistry.h"

namespace {

using namespace routertest;

// Showing the window is what restores the library from the stored flag. It also enters the
// library's screen, so eThreeDScreen, set just before, moves on into previousScreen.
TEST_F(RouterTest, ShowingWithTheBrowserStateOpensTheLibraryWithoutAnimation) {
    defaults()->setBool(OVRouter::kBrowserState, true);
    router->setActiveScreen(OVActiveScreen::eThreeDScreen);
    router->showMainWindow();
    EXPECT_TRUE(router->isBrowserVisible());
    EXPECT_TRUE(router->isLibraryScreenOpen());
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eLibraryScreen);
    // returnToPreviousScreen copies this value back into the active screen, so it has to hold the
    // screen that the library covered.
    EXPECT_EQ(router->previousScreen(), OVActiveScreen::eThreeDScreen);
    EXPECT_TRUE(router->playerViewController()->useBlurredBackground());
}

// The second toggle must undo everything the first one did: the view, the stored flag, the blur
// and the open flag.
TEST_F(RouterTest, TogglingTwiceClosesTheLibraryAndDropsTheBlur) {
    router->showMainWindow();
    router->toggleBrowser(false);
    EXPECT_TRUE(defaults()->boolForKey(OVRouter::kBrowserState));
    router->toggleBrowser(false);
    EXPECT_FALSE(router->isBrowserVisible());
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kBrowserState));
    EXPECT_FALSE(router->playerViewController()->useBlurredBackground());
    EXPECT_FALSE(router->isLibraryScreenOpen());
}

// Unlike a second toggle, removal takes away only the view. isBrowserVisible and
// isLibraryScreenOpen therefore answer different questions, and code that needs the one must not
// ask the other.
TEST_F(RouterTest, RemovingTheLibraryKeepsTheBlurAndTheOpenFlag) {
    router->showMainWindow();
    router->toggleBrowser(false);
    router->removeLibraryBrowser();
    EXPECT_FALSE(router->isBrowserVisible());
    EXPECT_TRUE(router->isLibraryScreenOpen());
    EXPECT_TRUE(router->playerViewController()->useBlurredBackground());
}

TEST_F(RouterTest, ACollectionIsStoredAndSelectedInTheOpenBrowser) {
    router->showMainWindow();
    // The type and the identifier are stored together as one dictionary under a single key, so
    // neither can be remembered without the other.
    router->showLibraryCollection(false, "playlist-1", 4, std::nullopt);
    const fnd::Value stored = defaults()->object(OVRouter::kSelectedCollectionIdentifier);
    EXPECT_EQ(stored["CollectionType"].intValue(), 4);
    EXPECT_EQ(stored["Identifier"].stringValue(), "playlist-1");
    // All songs reaches the browser as type 0 with the given title as its identifier, but the
    // stored dictionary keeps the playlist.
    router->showAllSongs(false, "All Songs");
    auto* browser = dynamic_cast<OVBrowserStandIn*>(router->browserViewController().get());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->selection().at("Identifier").stringValue(), "All Songs");
    EXPECT_EQ(browser->selection().at("CollectionType").intValue(), 0);
    EXPECT_EQ(defaults()->object(OVRouter::kSelectedCollectionIdentifier)["Identifier"].stringValue(), "playlist-1")
        << "all songs is not remembered";
}

// The browser stand-in, counting the main menu's "New Playlist" and "Add Tracks...".
class PlaylistCountingBrowser : public OVBrowserStandIn {
public:
    void addNewPlaylist() override { ++added; }
    void showLocalSection() override { ++localShown; }
    int added = 0;
    int localShown = 0;
};

TEST_F(RouterTest, TheMenusLibraryCommandsReachTheOpenBrowserOnly) {
    ui::ClassRegistry::registerClass("OVMusicBrowserController",
                                     [] { return std::make_shared<PlaylistCountingBrowser>(); });
    router->showMainWindow();
    OVRouterBase& menuTarget = *router;
    // The browser is closed: nothing to reach.
    menuTarget.addNewPlaylist();
    menuTarget.showLocalSection();
    router->toggleBrowser(false);
    auto* browser = dynamic_cast<PlaylistCountingBrowser*>(router->browserViewController().get());
    ASSERT_TRUE(browser);
    // Still zero after opening: the two commands given while the browser was closed were dropped,
    // not kept and replayed.
    EXPECT_EQ(browser->added, 0);
    EXPECT_EQ(browser->localShown, 0);
    menuTarget.addNewPlaylist();
    menuTarget.showLocalSection();
    EXPECT_EQ(browser->added, 1);
    EXPECT_EQ(browser->localShown, 1);
}

// ---- Media files.

TEST_F(RouterTest, OpenedFilesAreSortedBySupportedExtension) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> accepted;
        std::vector<std::string> unsupported;
        std::optional<bool> completion;
    };
    // Extensions are matched without regard to case, so .MP3 and .Wav pass. Rejected types keep
    // their spelling: b.xyz adds nothing after a.xyz, but c.XYZ adds a second entry.
    const std::vector<Case> cases = {
        {"upper-case supported with an unsupported one", {"/m/a.MP3", "/m/b.xyz"}, {"/m/a.MP3"}, {"xyz"}, true},
        {"only unsupported", {"/m/a.xyz", "/m/b.doc"}, {}, {"xyz", "doc"}, false},
        {"each type once, in its case", {"/m/a.xyz", "/m/b.xyz", "/m/c.XYZ"}, {}, {"xyz", "XYZ"}, false},
        {"the AIFF-C extension", {"/m/a.aifc", "/m/b.afic"}, {"/m/a.aifc"}, {"afic"}, true},
        {"several", {"/m/a.flac", "/m/b.Wav", "/m/c.dsf"}, {"/m/a.flac", "/m/b.Wav", "/m/c.dsf"}, {}, true},
    };
    std::vector<std::string> alerted;
    OVRouterEnvironment::setShowUnsupportedMediaTypeAlert(
        [&](const std::vector<std::string>& types) { alerted = types; });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The recorders are shared by all cases. Without clearing, "several", which expects no
        // alert, could still see the "afic" left by the case before it.
        alerted.clear();
        player->collected.clear();
        std::optional<bool> completed;
        router->openMediaFiles(test.paths, [&](bool ok) { completed = ok; });
        EXPECT_EQ(player->collected, test.accepted);
        EXPECT_EQ(alerted, test.unsupported);
        // One accepted file is enough for true: a.MP3 with b.xyz answers true, while a.xyz with
        // b.doc answers false.
        EXPECT_EQ(completed, test.completion);
    }
}

TEST_F(RouterTest, OpenedFilesPlayTheFirstQueueTheRestAndOpenTheLibrary) {
    // Moves past the first launch; otherwise the files would only be remembered, as in the next
    // test.
    OVAppStateRegistry::appStateRegistry().setLaunchState(OVServiceStage::eLaunchApp);
    router->openMediaFiles({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, nullptr);
    EXPECT_EQ(player->imported, std::vector<std::string>{"/m/a.mp3"});
    // Three files give one import and two queued entries, starting with the second file.
    ASSERT_EQ(player->upNext.size(), 2u);
    EXPECT_EQ(player->upNext[0].identifier, "/m/b.mp3");
    EXPECT_EQ(player->calls, std::vector<std::string>{"playOpened:/m/a.mp3"});
    EXPECT_TRUE(router->isMainWindowVisible()) << "a hidden window opens";
    EXPECT_TRUE(router->isBrowserVisible());
    EXPECT_EQ(router->activeScreen(), OVActiveScreen::eLibraryScreen);
}

TEST_F(RouterTest, FilesOpenedDuringTheFirstRunWaitForIt) {
    // Guards the premise: in any other launch state the files would play and the checks below
    // would test the wrong path.
    ASSERT_EQ(OVAppState::sharedAppState().launchTypeForUI(), OVAppState::kFirstLaunch);
    std::optional<bool> completed;
    router->openMediaFiles({"/m/a.mp3", "/m/b.mp3"}, [&](bool ok) { completed = ok; });
    // The answer is true although nothing plays, because the files were accepted; the first path
    // is stored as the active item instead.
    EXPECT_EQ(completed, true);
    EXPECT_TRUE(player->calls.empty()) << "nothing plays";
    EXPECT_EQ(defaults()->object(OVRouter::kMusicPlayerActiveItemIden).stringValue(), "/m/a.mp3");
    EXPECT_FALSE(router->isMainWindowVisible());
}

TEST_F(RouterTest, AFailedImportOnlyAnswersNo) {
    player->importSucceeds = false;
    std::optional<bool> completed;
    // The extension is supported and a working import answers true in the test above, so the false
    // here comes from the import.
    router->openMediaFiles({"/m/a.mp3"}, [&](bool ok) { completed = ok; });
    EXPECT_EQ(completed, false);
    EXPECT_TRUE(player->calls.empty());
    EXPECT_FALSE(router->isMainWindowVisible());
}

} // namespace
