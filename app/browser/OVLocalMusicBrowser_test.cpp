/*
 * These tests drive the local music browser as a user would, with keys, menu commands, drops and
 * alert answers, then check both the rows on screen and what the store wrote. Set-up puts a
 * controller's view in a headless window, and the browser itself is made later, when the
 * controller calls the factory it was given. A test therefore loads the browsers first, acts, and
 * waits on a condition, because results arrive through the run loop and not at the call. Checks of
 * the stored file come after a settle, since a row can change before the file does. An answer to a
 * modal alert has to be queued before the call that opens the alert.
 */
#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicListHeader.h"
#include "app/controls/OVCustomTableView.h"
#include "app/media/OVDataStoreMediaCollection.h"
#include "app/media/OVFinderMediaItem.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OViTunesMediaItem.h"
#include "app/media/testsupport/MediaLibraryTest.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Fixture = media::test::MediaStoreFixtureLibrary;

// The local browser under a real controller, in a headless window, over the five-song fixture library; the
// program's alerts run modally and the test answers them.
class OVLocalMusicBrowserTest : public media::test::MediaLibraryTest {
protected:
    // The base set-up comes first because store() is used by the queue and by the browser's
    // services.
    void SetUp() override {
        MediaLibraryTest::SetUp();
        auto server = std::make_unique<ui::HeadlessWindowServer>();
        // The plain pointer is taken before the move gives the server to the application. It is
        // used to send keys and stays valid only while the application lives.
        headless = server.get();
        app = std::make_shared<ui::Application>(std::move(server));
        ui::Application::setShared(app);
        OVAlerts::setLocalizationObserver([this](const std::string& key) { askedKeys.insert(key); });
        queue = std::make_shared<OVMusicPlayerQueue>();
        queue->setLocalStoreCoordinator(store());
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1100, 700), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        controller = std::make_shared<OVMusicBrowserController>();
        // The factory runs when the controller first needs the local browser, so `local` is null
        // until browsers are loaded. Keeping the result in `local` gives the helpers below the
        // same browser the controller shows.
        controller->setLocalBrowserFactory([this] {
            OVLocalMusicBrowser::Services services;
            services.libraryVM.storeCoordinator = store();
            services.libraryVM.musicQueue = queue;
            services.libraryVM.pausePlayback = [] {};
            local = OVMusicBrowser::make<OVLocalMusicBrowser>(services);
            return local;
        });
        window->contentView()->addSubview(controller->browserContainerView());
        controller->layoutBrowserView(577);
    }
    // The controller and the browser are released before the settle, so work they left behind
    // finishes while the window and the shared application still exist. A test that never loaded a
    // browser leaves `local` null, hence the check.
    void TearDown() override {
        OVAlerts::reset();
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

    // Loads the browser and waits for "All Songs" to list its five songs.
    void open() {
        // The five songs are the sign that loading is over. A test whose first list is not "All
        // Songs" must call loadBrowsers itself, as this wait would not be met. The helper has to
        // return void because ASSERT_TRUE returns from the function it stands in.
        controller->loadBrowsers(std::nullopt);
        ASSERT_TRUE(home_.waitFor([&] { return songList() && songList()->dataContents().size() == 5; }));
        outline().layoutVisibleRows();
    }
    std::shared_ptr<OVLocalMusicBrowserRootColumn> root() { return local->rootColumn(); }
    OVOutlineView& outline() { return *root()->outlineView; }
    // Null until the factory has run, and also when the browser's song column is of another class
    // or absent. Wait conditions test it first, so they can be polled while loading is still under
    // way.
    std::shared_ptr<OVMusicListColumn> songList() {
        return local ? std::dynamic_pointer_cast<OVMusicListColumn>(local->songListColumn()) : nullptr;
    }
    // The identifier must already be listed, because the lookup uses at(). Use rowOf for one that
    // may be gone.
    OVLibraryItem item(const std::string& identifier) {
        return root()->itemNodeMapping.at(identifier)->representedObject;
    }
    // Null when the listed item is not a store collection.
    std::shared_ptr<OVDataStoreItemCollection> playlist(const std::string& identifier) {
        return std::dynamic_pointer_cast<OVDataStoreItemCollection>(item(identifier));
    }
    // Gives -1 for an identifier without a node, which is how the deletion test sees that a row
    // went.
    int rowOf(const std::string& identifier) {
        auto found = root()->itemNodeMapping.find(identifier);
        return found == root()->itemNodeMapping.end() ? -1 : outline().rowForItem(found->second);
    }
    // Names in row order, fixed collections first and user playlists after them, so back() is the
    // last user playlist. A node without a name shows as "-".
    std::vector<std::string> playlistNames() {
        std::vector<std::string> names;
        for (const auto& child : root()->playlistsParentNode->childNodes) {
            names.push_back(child->name.value_or("-"));
        }
        return names;
    }
    // Selects the collection's row and waits for its songs.
    void show(const std::string& identifier, size_t songs) {
        // The row must exist. The wait checks the list's parent as well as the song count, since
        // the count alone could be met by the list shown before, for instance when both hold the
        // same number of songs.
        outline().selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(rowOf(identifier))), false);
        ASSERT_TRUE(home_.waitFor([&] {
            return songList() && songList()->parent && songList()->parent->identifier() == identifier &&
                   songList()->dataContents().size() == songs;
        }));
    }
    // Null when the row has no cell of the expected class, which isEditing reads as not being
    // edited.
    std::shared_ptr<ui::TextField> fieldAt(int row) {
        auto* cell = dynamic_cast<OVBrowserRootCellView*>(outline().viewAtColumn(0, row, true));
        return cell ? cell->textField() : nullptr;
    }
    // A field has a current editor only while its text is being edited, so this tells an open name
    // field from one that merely shows the name.
    bool isEditing(int row) {
        auto field = fieldAt(row);
        return field && field->currentEditor() != nullptr;
    }
    // The next custom alert that runs is answered with the button (its box ticked when asked); its title is kept.
    void answerNextAlert(size_t button, bool tick = false) {
        // Call this before the code that opens the alert, since that code does not return until
        // the alert is answered. The block is queued for the modal panel mode alone, so it waits
        // through ordinary run loop turns and runs once a modal window is up. One call answers one
        // alert.
        fnd::RunLoop::main().perform(
            [this, button, tick] {
                ui::Window* modal = ui::Application::shared().modalWindow();
                auto* alert = modal ? dynamic_cast<OVCustomAlertWindowController*>(modal->delegate()) : nullptr;
                ASSERT_NE(alert, nullptr) << "no alert is running";
                // The title and the tick are dealt with before the button, because the button
                // click ends the alert.
                alertTitles.push_back(alert->alertTitle());
                if (tick) {
                    alert->suppressCheckboxButton->performClick(nullptr);
                }
                alert->buttonsArray.at(button)->performClick(nullptr);
            },
            {fnd::kModalPanelRunLoopMode});
    }
    // Reads the names from the stored file and not from the rows, so a change that reached only
    // the screen shows up as a difference.
    std::vector<std::string> storedPlaylistNames() {
        std::vector<std::string> names;
        auto contents = file();
        for (const std::string& identifier : contents.identifiers(OVMusicStoreModel::kCollectionEntity)) {
            // rfind with position 0 matches only at the start, so it is a prefix test. Identifiers
            // of exactly 36 characters are kept too; the playlist made by key press must pass one
            // of these two tests to be found. Other collections are left out.
            if (identifier.rfind("fixture-playlist", 0) == 0 || identifier.size() == 36) {
                names.push_back(
                    contents.value(OVMusicStoreModel::kCollectionEntity, identifier, OVMusicStoreModel::kName)
                        .stringValue());
            }
        }
        // Sorted so that tests can compare with a fixed list whatever order the file gives.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first among these members, so it is in place before SetUp runs and is destroyed
    // after the others.
    fnd::ScopedManualClock clock;
    std::shared_ptr<ui::Application> app;
    ui::HeadlessWindowServer* headless = nullptr;
    std::shared_ptr<OVMusicPlayerQueue> queue;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVMusicBrowserController> controller;
    std::shared_ptr<OVLocalMusicBrowser> local;
    // Text keys the alerts asked to have localized. A question's key missing here shows that the
    // question was never put, even where no answer was queued.
    std::set<std::string> askedKeys;
    std::vector<std::string> alertTitles;
};

TEST_F(OVLocalMusicBrowserTest, TheSongListReachesTheWindowsRightEdgeWhateverTheBrowserViewsFrameSays) {
    // Until a layout pass the browser view keeps the interface's width, narrower than this window.
    ASSERT_NE(controller->browserView()->frame().size.width + controller->rootContainerView()->frame().size.width,
              window->frame().size.width);
    open();
    // The list should take what the root column leaves: in a window 1100 wide, a root column of
    // 200 would leave 900.
    const double expected = window->frame().size.width - controller->rootContainerView()->frame().size.width;
    EXPECT_EQ(songList()->columnWidth, expected);
    EXPECT_EQ(songList()->maxColumnWidth, expected);
    // The column's own width figures are right before any layout, but its container view takes the
    // width only in a layout pass.
    window->contentView()->layoutSubtreeIfNeeded();
    EXPECT_EQ(songList()->containerView()->frame().size.width, expected);
}

TEST_F(OVLocalMusicBrowserTest, CtrlNATypedNameAndReturnMakeAPlaylistTheStoreKeeps) {
    open();
    EXPECT_EQ(playlistNames(), (std::vector<std::string>{"All Songs", "Recently Added", "Recently Played",
                                                         "Most Played", "Jazz Nights", "Road Trip"}));
    // The suggested number matches the count of user playlists: two here give "Playlist2", and
    // three at the end give "Playlist3", although the rename has freed "Playlist2".
    EXPECT_EQ(local->defaultPlaylistName(), "Playlist2");
    // The key press starts from the list of playlists; the next test covers the command while the
    // song list has the focus.
    window->makeFirstResponder(&outline());
    headless->pressKey(45, "n", ui::Event::kCommandFlag);
    ASSERT_TRUE(home_.waitFor([&] { return root()->playlistsParentNode->childNodes.size() == 7; }));
    // The new playlist's identifier is not known beforehand, so it is read from the last row,
    // where new playlists are added.
    const std::string created = root()->playlistsParentNode->childNodes.back()->representedObject->identifier();
    EXPECT_EQ(playlistNames().back(), "Playlist2");
    ASSERT_TRUE(isEditing(rowOf(created)));
    EXPECT_EQ(outline().selectedRow(), rowOf(created));

    // Drawing the row while it is edited keeps the name selected, so what is typed replaces it.
    window->displayIfNeeded();
    headless->typeText("Mix Tape");
    headless->pressKey(36, "\r");
    ASSERT_TRUE(home_.waitFor([&] { return playlistNames().back() == "Mix Tape"; }));
    // The wait above looks only at the row's name. Settling lets the store finish before its file
    // is read.
    home_.settle();
    EXPECT_EQ(storedPlaylistNames(), (std::vector<std::string>{"Jazz Nights", "Mix Tape", "Road Trip"}));
    EXPECT_FALSE(local->hasPendingCompletion());
    EXPECT_EQ(local->defaultPlaylistName(), "Playlist3");
}

TEST_F(OVLocalMusicBrowserTest, TheMenusNewPlaylistMakesOneWhileTheSongListHasTheFocus) {
    open();
    window->makeFirstResponder(songList()->tableView.get());
    static_cast<OVBrowserPanel&>(*controller).addNewPlaylist();
    ASSERT_TRUE(home_.waitFor([&] { return root()->playlistsParentNode->childNodes.size() == 7; }));
    const std::string created = root()->playlistsParentNode->childNodes.back()->representedObject->identifier();
    EXPECT_EQ(playlistNames().back(), "Playlist2");
    EXPECT_TRUE(isEditing(rowOf(created)));
}

// The cases differ in what follows the alert. A name the user can correct, empty or duplicate,
// opens the field again; a failure of the store itself puts the stored name back. The empty name
// is refused by renamePlaylist, while the other two errors are handed straight to renameFailed.
TEST_F(OVLocalMusicBrowserTest, ARefusedNameIsEditedAgainAndAFailedRenameShowsTheStoredName) {
    open();
    struct Case {
        const char* what;
        std::function<void(OVLocalMusicBrowser&, const std::shared_ptr<OVDataStoreItemCollection>&)> fail;
        const char* title;
        bool editedAgain;
    };
    const Case cases[] = {
        {"an empty name",
         [](OVLocalMusicBrowser& browser, const auto& list) { browser.renamePlaylist(list, "", [] {}); },
         "Playlist name is not entered", true},
        {"a duplicate name",
         [](OVLocalMusicBrowser& browser, const auto& list) {
             browser.renameFailed(list, fnd::Error("OVStoreParameterErrorDomain", 305));
         },
         "Name already exists", true},
        {"a store failure",
         [](OVLocalMusicBrowser& browser, const auto& list) {
             browser.renameFailed(list, fnd::Error("OVStoreFailure", 42));
         },
         "Unknown Error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = rowOf(Fixture::kRoad);
        // A case may leave the name field open, so each one starts with the focus back on the
        // outline.
        window->makeFirstResponder(&outline());
        alertTitles.clear();
        // The row shows a typed name that the store never took.
        root()->itemNodeMapping.at(Fixture::kRoad)->name = "Typed";
        answerNextAlert(0);
        c.fail(*local, playlist(Fixture::kRoad));
        ASSERT_TRUE(home_.waitFor([&] { return !alertTitles.empty(); }));
        EXPECT_EQ(alertTitles, std::vector<std::string>{c.title});
        if (c.editedAgain) {
            EXPECT_TRUE(home_.waitFor([&] { return isEditing(row); }));
        } else {
            EXPECT_EQ(root()->itemNodeMapping.at(Fixture::kRoad)->name, "Road Trip");
        }
    }
}

// Both renames start without a run loop turn between them, so the second arrives while the first
// is pending.
TEST_F(OVLocalMusicBrowserTest, ANewerRenameDropsTheOlderCompletion) {
    open();
    int first = 0;
    int second = 0;
    local->renamePlaylist(playlist(Fixture::kJazz), "Late Jazz", [&] { ++first; });
    local->renamePlaylist(playlist(Fixture::kRoad), "Long Drive", [&] { ++second; });
    ASSERT_TRUE(home_.waitFor([&] { return second + first > 0; }));
    // The wait ends at the first completion of either rename. Settling gives the other one its
    // chance to arrive, without which a count of zero would prove little.
    home_.settle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(OVLocalMusicBrowserTest, DeletingAPlaylistRemovesItsRowAndTheStoredOne) {
    open();
    // With this switch on, the deletion goes ahead without a question. No answer is queued in this
    // test, so an alert would find nobody to close it.
    fnd::UserDefaults::standardUserDefaults()->setBool(OVAlerts::kShownPlayListDeleteAlertKey, true);
    show(Fixture::kRoad, 2);
    window->makeFirstResponder(&outline());
    headless->pressKey(51, "\x7f");
    ASSERT_TRUE(home_.waitFor(
        [&] { return rowOf(Fixture::kRoad) < 0 || root()->playlistsParentNode->childNodes.size() == 5; }));
    home_.settle();
    EXPECT_EQ(playlistNames().back(), "Jazz Nights");
    EXPECT_EQ(storedPlaylistNames(), std::vector<std::string>{"Jazz Nights"});
    EXPECT_EQ(outline().selectedRow(), rowOf(Fixture::kJazz)) << "the row above takes the selection";
    EXPECT_TRUE(askedKeys.count("Delete Playlist?") == 0) << "the switched-off question was asked";
}

TEST_F(OVLocalMusicBrowserTest, APartlyFailedDeletionRemovesOnlyThePlaylistsThatWent) {
    ASSERT_FALSE(Fixture::addPlaylist(*store(), "fixture-playlist-third", "Third", {}, std::nullopt));
    open();
    const OVLibraryItems three = {item(Fixture::kJazz), item(Fixture::kRoad), item("fixture-playlist-third")};
    // The store deleted two; Road Trip failed.
    answerNextAlert(0);
    // Both calls receive the full list of three. What keeps Road Trip is the error's value, which
    // maps the failed identifier to its reason.
    local->playlistsDeleted(three);
    local->playlistDeletionFailed(
        three, fnd::Error("OVRemoveMediaItemsFail", 310, fnd::Value{{Fixture::kRoad, fnd::Value("locked")}}));
    // Four fixed collections and three playlists make seven rows; two deletions leave five.
    ASSERT_TRUE(home_.waitFor([&] { return root()->playlistsParentNode->childNodes.size() == 5; }));
    EXPECT_EQ(playlistNames().back(), "Road Trip");
    EXPECT_EQ(alertTitles, std::vector<std::string>{"Unknown Error"});
}

// Each switch is turned on in turn and all three questions are then asked, nine combinations in
// all, so a key shared by two questions would show.
TEST_F(OVLocalMusicBrowserTest, EachQuestionHasItsOwnDoNotAskSwitch) {
    open();
    const OVLibraryItems two = {songList()->dataContents()[0], songList()->dataContents()[1]};
    struct Question {
        const char* key;
        const char* title;
        // Returns the index of the button that answered: 0 goes ahead and 1 cancels. A
        // switched-off question also returns 0.
        std::function<int64_t(OVLocalMusicBrowser&)> ask;
    };
    const Question questions[] = {
        {"ShownPlayListDeleteAlert", "Delete Playlist?",
         [&](OVLocalMusicBrowser& browser) { return browser.confirmPlaylistDeletion({item(Fixture::kJazz)}); }},
        {"ShownMusicDeleteAlert", "Delete songs?",
         [&](OVLocalMusicBrowser& browser) { return browser.confirmSongDeletion(two); }},
        {"ShownMusicRemoveAlert", "Remove these songs?",
         [&](OVLocalMusicBrowser& browser) { return browser.confirmSongRemoval("Jazz Nights", two); }},
    };
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const Question& ticked : questions) {
        SCOPED_TRACE(ticked.key);
        // The pass before leaves its own switch on, so all three are cleared before the next one
        // is ticked.
        for (const Question& q : questions) {
            defaults->removeObject(q.key);
        }
        // Asked, the box ticked: that switch alone goes on.
        alertTitles.clear();
        answerNextAlert(0, true);
        EXPECT_EQ(ticked.ask(*local), 0);
        EXPECT_EQ(alertTitles, std::vector<std::string>{ticked.title});
        for (const Question& q : questions) {
            // Comparing addresses tells whether both loops stand on the same array element; only
            // that question's switch may be on.
            EXPECT_EQ(defaults->object(q.key).boolValue(), &q == &ticked) << q.key;
        }
        // The switched-off question goes ahead unasked; the others still ask (and Cancel stops them).
        for (const Question& q : questions) {
            alertTitles.clear();
            // An answer is queued only where an alert is expected. One queued for the silent
            // question would stay behind and answer the following alert instead.
            if (&q != &ticked) {
                answerNextAlert(1);
            }
            // With the first question ticked, the three calls return 0, 1, 1 and open 0, 1 and 1
            // alerts.
            EXPECT_EQ(q.ask(*local), &q == &ticked ? 0 : 1) << q.key;
            EXPECT_EQ(alertTitles.size(), &q == &ticked ? 0u : 1u) << q.key;
        }
    }
}

TEST_F(OVLocalMusicBrowserTest, SongsRemovedFromAPlaylistLeaveTheListAndTheStoredOrder) {
    open();
    fnd::UserDefaults::standardUserDefaults()->setBool(OVAlerts::kShownMusicRemoveAlertKey, true);
    show(Fixture::kJazz, 3);
    // Fixes which song row 0 holds, so the order expected below is the old one without its first
    // entry.
    ASSERT_EQ(songList()->dataContents()[0]->identifier(), Fixture::kWhat);
    songList()->tableView->selectRowIndexes(ui::IndexSet::withIndex(0), false);
    local->removeSelectedSongs();
    ASSERT_TRUE(home_.waitFor([&] { return songList()->dataContents().size() == 2; }));
    home_.settle();
    EXPECT_EQ(file().order(Fixture::kJazz), (std::vector<std::string>{Fixture::kPercent, Fixture::kBlue}));
    // One selected song would bring up the singular wording; two songs give "Remove these songs?".
    EXPECT_EQ(askedKeys.count("Remove this song?"), 0u);
}

// The two dragged songs go after the three already there, in the order the pasteboard lists them,
// which makes five.
TEST_F(OVLocalMusicBrowserTest, SongsDroppedOnAPlaylistJoinItInTheDraggedOrder) {
    open();
    show(Fixture::kJazz, 3);
    auto board = std::make_shared<ui::Pasteboard>("local-browser-drop");
    board->setData(*OVDragIdentifierArchive::write({Fixture::kQuote, Fixture::kUnderscore}), "CustomType");
    ui::DraggingInfo info(board, ui::kDragOperationEvery, nullptr, window.get());
    OVBrowserRootNodeRef jazz = root()->itemNodeMapping.at(Fixture::kJazz);
    EXPECT_EQ(root()->validateDrop(info, outline(), jazz, -1), ui::kDragOperationCopy);
    EXPECT_TRUE(root()->acceptDrop(info, outline(), jazz, -1));
    // The shown playlist lists them at once.
    ASSERT_TRUE(home_.waitFor([&] { return songList()->dataContents().size() == 5; }));
    home_.settle();
    EXPECT_EQ(file().order(Fixture::kJazz), (std::vector<std::string>{Fixture::kWhat, Fixture::kPercent, Fixture::kBlue,
                                                                      Fixture::kQuote, Fixture::kUnderscore}));
}

TEST_F(OVLocalMusicBrowserTest, MusicLibrarySongsGoInAsTheirFilesAndThoseWithoutOneAreLeftOut) {
    open();
    // Without a path the song's location stays unset, which stands for a library song that has no
    // file.
    auto librarySong = [](uint64_t id, std::optional<std::string> path) {
        media::LibraryMediaItem song;
        song.persistentID = id;
        song.title = "Library " + std::to_string(id);
        if (path) {
            song.location = fnd::Url::fileURLWithPath(*path);
        }
        return OViTunesMediaItem::make(song);
    };
    const std::string folder = home_.path() + "/Music";
    // Three kinds of item: a library song with a file, one without, and a song the store already
    // has. Only the first and the last can join, so the stored order ends with two entries.
    const OVMusicLocalLibraryAction::MediaItems items = {
        librarySong(21, folder + "/one.mp3"), librarySong(22, std::nullopt),
        std::dynamic_pointer_cast<OVMediaItem>(songList()->dataContents()[0])};
    local->addItemsToPlaylist(items, playlist(Fixture::kRoad));
    // Road Trip's stored order starts empty.
    ASSERT_TRUE(
        home_.waitFor([&] { return file().order(Fixture::kRoad) && file().order(Fixture::kRoad)->size() == 2; }));
    const std::vector<std::string> order = *file().order(Fixture::kRoad);
    // The store's own song joins under its existing identifier and no second entry stands in for
    // it.
    EXPECT_EQ(order[1], songList()->dataContents()[0]->identifier());
    // The library song is stored from its file: the name is "one.mp3" and not its library title
    // "Library 21".
    EXPECT_EQ(file().value(OVMusicStoreModel::kMediaEntity, order[0], OVMusicStoreModel::kName).stringValue(),
              "one.mp3");
}

TEST_F(OVLocalMusicBrowserTest, AnEmptyListsHeaderOffersSongsInThePlaceOfTheSortPopUp) {
    ASSERT_FALSE(Fixture::addPlaylist(*store(), "fixture-playlist-empty", "Empty", {}, std::nullopt));
    // Run twice, because the header must look the same whether the list was created for an empty
    // playlist or reused after a full one. The placeholder's arrival marks the end of loading, as
    // there are no songs to count.
    auto expectEmptyHeader = [&] {
        ASSERT_TRUE(home_.waitFor([&] { return local->dataPlaceholderView() != nullptr; }));
        const auto& header = songList()->header;
        EXPECT_EQ(header->collectionName->stringValue(), "Empty");
        EXPECT_FALSE(header->addSongs->isHidden());
        EXPECT_TRUE(header->sortPopUp->isHidden());
        // With the sort pop-up hidden, the button's trailing constraint has to take the constant
        // meant for that state.
        EXPECT_EQ(header->addSongsTrailingConstraint->constant(), OVMusicListHeader::kAddSongsTrailingHidden);
    };
    // Opened on the saved empty list, the song list is made for it; chosen after "All Songs", it is reused.
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(
        {{"CollectionType", 0}, {"Identifier", "fixture-playlist-empty"}});
    // open() would wait for five songs, which the saved empty selection never lists.
    controller->loadBrowsers(std::nullopt);
    {
        SCOPED_TRACE("opened on it");
        expectEmptyHeader();
    }
    show("All Songs", 5);
    // Shows that the full list brought the pop-up back, so the second check tests a real change
    // and not what the first left behind.
    ASSERT_FALSE(songList()->header->sortPopUp->isHidden());
    show("fixture-playlist-empty", 0);
    {
        SCOPED_TRACE("chosen after All Songs");
        expectEmptyHeader();
    }
}

TEST_F(OVLocalMusicBrowserTest, ThePlaceholderLeavesAnEmptyListsHeaderItsClicks) {
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(
        {{"CollectionType", 0}, {"Identifier", "fixture-playlist-empty"}});
    ASSERT_FALSE(Fixture::addPlaylist(*store(), "fixture-playlist-empty", "Empty", {}, std::nullopt));
    controller->loadBrowsers(std::nullopt);
    ASSERT_TRUE(home_.waitFor([&] { return local->dataPlaceholderView() != nullptr; }));
    // The rectangles compared below are only settled after a layout pass.
    window->contentView()->layoutSubtreeIfNeeded();
    const auto& header = songList()->header;
    const auto& placeholder = local->dataPlaceholderView();
    // It covers the room below the header, and the header's Songs takes the pointer (Play All has nothing to play).
    const ui::Rect below = placeholder->convertRectToView(placeholder->bounds(), nullptr);
    const ui::Rect headerRect = header->playListHeader->convertRectToView(header->playListHeader->bounds(), nullptr);
    const ui::Rect column = songList()->containerView()->convertRectToView(songList()->containerView()->bounds(), nullptr);
    // All rectangles are in window coordinates, where y grows upwards, so the placeholder's top
    // edge, its origin plus its height, must meet the header's lower edge. At origin 0 with height
    // 600, the header would have to start at 600.
    EXPECT_EQ(below.origin.y + below.size.height, headerRect.origin.y);
    EXPECT_EQ(below.origin.y, column.origin.y);
    EXPECT_EQ(below.size.width, column.size.width);
    EXPECT_TRUE(header->playAll->isHidden());
    const auto& button = header->addSongs;
    const ui::Rect frame = button->convertRectToView(button->bounds(), nullptr);
    const ui::Point centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    // The search starts from the window's frame view, so a placeholder lying over the button would
    // be found in its place. A view inside the button counts as the button.
    ui::View* hit = window->frameView().hitTest(centre);
    EXPECT_TRUE(hit && (hit == button.get() || hit->isDescendantOf(button.get())));
}

TEST_F(OVLocalMusicBrowserTest, FilesDroppedOnAnEmptyPlaylistsPlaceholderJoinIt) {
    ASSERT_FALSE(Fixture::addPlaylist(*store(), "fixture-playlist-empty", "Empty", {}, std::nullopt));
    open();
    EXPECT_TRUE(local->acceptsDroppedFiles());
    // Selecting the row makes the empty playlist the shown list, and the dropped file joins
    // whichever list is shown.
    outline().selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(rowOf("fixture-playlist-empty"))), false);
    ASSERT_TRUE(home_.waitFor([&] { return local->dataPlaceholderView() != nullptr; }));
    local->didReceiveDroppedItems({OVFinderMediaItem::make(home_.path() + "/Music/dropped.mp3")});
    ASSERT_TRUE(home_.waitFor([&] { return songList()->dataContents().size() == 1; }));
    // The first song must take the placeholder away, or it would go on covering the list.
    EXPECT_EQ(local->dataPlaceholderView(), nullptr);
    home_.settle();
    // The list already shows the song; this confirms that the playlist's stored order holds it
    // too.
    EXPECT_EQ(file().order("fixture-playlist-empty")->size(), 1u);
}

} // namespace
