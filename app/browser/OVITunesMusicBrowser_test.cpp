/*
 * Runs the Music library's browser over a scripted library and checks which columns it makes,
 * where edits go, and how its root rows load and get selected. The fixture chains the parts:
 * scripted data feeds an OViTunesLibrary, the browser's view model gets that library from a
 * service function, and RecordingController stands behind the browser as its delegate. The test of
 * restored selections calls open first, which attaches the root column to the outline and waits
 * for the load; the others need no outline.
 */
#include "app/browser/OVITunesMusicBrowser.h"

#include "app/browser/OVITunesMusicBrowserRootColumn.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OViTunesAlbumsColumn.h"
#include "app/browser/testsupport/SourceOutlineTest.h"
#include "app/media/OViTunesLibrary.h"
#include "app/media/OViTunesMediaItem.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/media/ScriptedMusicLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::SourceOutlineTest;
using Type = OVMusicDataStoreType;

// The controller as the browser sees it: its delegate, taking the local library's editing requests.
class RecordingController : public OVMusicBrowserDelegate, public OVMusicLocalLibraryAction {
public:
    // Answers at once, with no playlist, so a test that counts completions sees exactly one from a
    // live controller.
    void createPlaylist(std::function<void(Playlist)> completion) override {
        calls.push_back("createPlaylist");
        completion(nullptr);
    }
    void addFiles(const MediaItems& items) override { calls.push_back("addFiles " + names(items)); }
    void importDroppedFiles(const MediaItems& items, int64_t row) override {
        calls.push_back("importDroppedFiles " + names(items) + " at " + std::to_string(row));
    }
    void addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) override {
        calls.push_back("addItemsToPlaylist " + names(items) + " to " + playlist->identifier());
    }
    void addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers,
                                        const Playlist& playlist) override {
        std::string line = "addItemsToPlaylistByIdentifier";
        for (const std::string& identifier : identifiers) {
            line += " " + identifier;
        }
        calls.push_back(line + " to " + playlist->identifier());
    }
    // Joins the identifiers with commas, so songs 1 and 2 read "1,2"; an empty list gives an empty
    // string.
    static std::string names(const MediaItems& items) {
        std::string text;
        for (const auto& item : items) {
            text += (text.empty() ? "" : ",") + item->identifier();
        }
        return text;
    }
    std::vector<std::string> calls;
};

// The title also makes the file path: "One" is located at /music/One.mp3.
media::LibraryMediaItem song(uint64_t id, const std::string& title) {
    media::LibraryMediaItem item;
    item.persistentID = id;
    item.title = title;
    item.location = fnd::Url::fileURLWithPath("/music/" + title + ".mp3");
    return item;
}

// The items refer to songs by persistent id: the fixture's "Mine" holds {2}, which is the song
// "Two".
media::LibraryPlaylist playlist(uint64_t id, const std::string& name, int64_t kind, std::vector<uint64_t> items) {
    media::LibraryPlaylist list;
    list.persistentID = id;
    list.name = name;
    list.distinguishedKind = kind;
    list.items = std::move(items);
    return list;
}

// One string serves as both identifier and name; the type and source type stay as the constructor
// left them.
std::shared_ptr<OVLocalLibraryRootItem> rootEntry(const std::string& identifier) {
    auto item = std::make_shared<OVLocalLibraryRootItem>();
    item->setIdentifier(identifier);
    item->setName(identifier);
    return item;
}

// The browser over a scripted library (its Music list and "Mine"), its section in the source outline.
class OVITunesMusicBrowserTest : public SourceOutlineTest {
protected:
    void SetUp() override {
        SourceOutlineTest::SetUp();
        home = std::make_unique<settings::test::TemporaryHome>();
        scripted = std::make_shared<media::ScriptedMusicLibrary>(
            std::vector<media::LibraryMediaItem>{song(1, "One"), song(2, "Two")},
            std::vector<media::LibraryPlaylist>{playlist(100, "Music", 3, {1, 2}), playlist(200, "Mine", 0, {2})});
        OVITunesMusicBrowser::Services services;
        // The library is made once and captured, so each call of the service function returns this
        // same object.
        std::shared_ptr<OViTunesLibrary> library = OViTunesLibrary::make(scripted);
        services.libraryVM.library = [library] { return library; };
        browser = OVMusicBrowser::make<OVITunesMusicBrowser>(services);
        // The browser does not own its delegate. The fixture's pointer keeps the controller alive
        // until a test resets it.
        browser->setDelegate(controller);
    }
    void TearDown() override {
        browser->tearDown();
        browser.reset();
        home.reset();
        SourceOutlineTest::TearDown();
    }

    // The section joins the outline and shows the library's playlists.
    void open() {
        build({});
        browser->loadRoot(nullptr);
        auto root = browser->rootColumn();
        ASSERT_NE(root, nullptr);
        // The column joins the outline after loadRoot, when rootColumn must exist, and before
        // loadRootItems, which brings the rows; joined later, it would have no outline when they
        // arrive.
        root->outlineView = source->outlineView.lock();
        source->rootColumns.push_back(root);
        source->rootColumnHash[Type::OVMusicDataStoreTypeITunes] = root;
        browser->libraryVM()->loadRootItems();
        // The three items are the header and the two playlists. They may arrive after
        // loadRootItems has returned, hence the wait, and the clock step then lets delayed work
        // run. The mapping ends with two entries, as it holds the playlists but not the header.
        ASSERT_TRUE(fnd::test::eventually([&] { return browser->iTunesLibraryVM()->sourceItems().size() == 3; }));
        clock_->advance(0.5);
        ASSERT_EQ(root->itemNodeMapping.size(), 2u);
    }
    std::string selectedIdentifier() {
        OVBrowserRootNodeRef node = nodeAt(outline().selectedRow());
        // A row without a node, or a node without an item, reads as "-", so a comparison simply
        // fails instead of following a null pointer.
        return node && node->representedObject ? node->representedObject->identifier() : "-";
    }

    std::unique_ptr<settings::test::TemporaryHome> home;
    std::shared_ptr<media::ScriptedMusicLibrary> scripted;
    std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
    std::shared_ptr<OVITunesMusicBrowser> browser;
};

TEST_F(OVITunesMusicBrowserTest, EachEntryOpensItsKindOfColumn) {
    EXPECT_EQ(browser->sourceType(), Type::OVMusicDataStoreTypeITunes);
    EXPECT_NE(browser->iTunesLibraryVM(), nullptr);

    auto albums = browser->makeColumn(rootEntry("Albums"));
    ASSERT_NE(std::dynamic_pointer_cast<OViTunesAlbumsColumn>(albums), nullptr);
    EXPECT_LE(albums->maxColumnWidth, 200.0f);
    EXPECT_LE(albums->columnWidth, albums->maxColumnWidth);

    // An entry other than Albums still gets a column, but neither the albums column nor a song
    // list.
    auto other = browser->makeColumn(rootEntry("Genres"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<OViTunesAlbumsColumn>(other), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<OVMusicListColumn>(other), nullptr);

    auto list = OViTunesPlaylistCollection::make(playlist(200, "Mine", 0, {}), {});
    auto songs = std::dynamic_pointer_cast<OVMusicListColumn>(browser->makeColumn(list));
    ASSERT_NE(songs, nullptr);
    EXPECT_EQ(songs->sourceType, Type::OVMusicDataStoreTypeITunes);
    EXPECT_EQ(songs->parent, list);
    // The song list takes its actions from the view model and sends its edits to the browser, both
    // through weak pointers, so the column keeps neither alive. The casts bring the two sides to
    // the same interface before the pointers are compared.
    EXPECT_EQ(songs->actionSource.lock(), std::dynamic_pointer_cast<OVMusicColumnActionSource>(browser->libraryVM()));
    EXPECT_EQ(songs->libraryActionDelegate.lock(), std::dynamic_pointer_cast<OVMusicLocalLibraryAction>(browser));

    EXPECT_EQ(browser->columnKey(list), "200");
    EXPECT_EQ(browser->columnKey(rootEntry("Albums")), "Albums");
    // No item gives no key at all, which a caller can tell apart from an empty identifier.
    EXPECT_EQ(browser->columnKey(nullptr), std::nullopt);
}

// A song list of the library adds its songs to the user's own playlists: through the controller, and not at all
// once it is gone.
TEST_F(OVITunesMusicBrowserTest, TheSongListsEditsReachTheControllerAndNothingWithoutIt) {
    auto list = OViTunesPlaylistCollection::make(playlist(200, "Mine", 0, {}), {});
    auto songs = std::dynamic_pointer_cast<OVMusicListColumn>(browser->makeColumn(list));
    ASSERT_NE(songs, nullptr);
    std::shared_ptr<OVMusicLocalLibraryAction> actions = songs->libraryActionDelegate.lock();
    ASSERT_NE(actions, nullptr);
    const OVMusicLocalLibraryAction::MediaItems two{OViTunesMediaItem::make(song(1, "One")),
                                                    OViTunesMediaItem::make(song(2, "Two"))};
    auto jazz = OViTunesPlaylistCollection::make(playlist(7, "Jazz", 0, {}), {});
    // Sends five different edits, once each, and returns how often the completion of
    // createPlaylist ran.
    const auto sendAll = [&] {
        int created = 0;
        actions->createPlaylist([&](auto) { ++created; });
        actions->addFiles(two);
        actions->importDroppedFiles(two, 3);
        actions->addItemsToPlaylist(two, jazz);
        actions->addItemsToPlaylistByIdentifier({"1", "2"}, jazz);
        return created;
    };
    EXPECT_EQ(sendAll(), 1);
    EXPECT_EQ(controller->calls,
              (std::vector<std::string>{"createPlaylist", "addFiles 1,2", "importDroppedFiles 1,2 at 3",
                                        "addItemsToPlaylist 1,2 to 7", "addItemsToPlaylistByIdentifier 1 2 to 7"}));
    EXPECT_FALSE(actions->canEditSelectedCollection());

    controller->calls.clear();
    // The weak pointer proves that neither the browser nor the column owns the controller. Once it
    // is gone, the other four edits have nowhere to go, but the completion must still run, or
    // whoever asked for a playlist would wait forever.
    std::weak_ptr<RecordingController> gone = controller;
    controller.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(sendAll(), 1) << "a new playlist is answered with none rather than never";
}

TEST_F(OVITunesMusicBrowserTest, ARestoredEntryIsSelectedAndAnUnknownOneFallsBackToTheFirstPlaylist) {
    open();
    browser->selectRoot("200", nullptr);
    EXPECT_EQ(selectedIdentifier(), "200");
    // The selection stands on 200 here, so arriving at 100 shows a real fallback and not a
    // selection left alone. The fallback may come after the call returns, hence the wait, while
    // the known entry above is selected at once.
    browser->selectRoot("4711", nullptr);
    ASSERT_TRUE(fnd::test::eventually([&] { return selectedIdentifier() == "100"; }));
    // The library calls playlist 100 "Music", but its row reads "Songs".
    EXPECT_EQ(nameAt(outline().selectedRow()), "Songs");
}

// Without a music folder (the library did not open) the section still reports its header, so the controller
// counting its sources finishes loading.
TEST_F(OVITunesMusicBrowserTest, ALibraryThatCannotOpenStillTellsTheClientItsRootRowsCame) {
    class CountingClient : public OVMusicBrowserClient {
    public:
        void rootDataDidLoad(OVMusicBrowser& /*browser*/) override { ++reports; }
        int reports = 0;
    };
    auto client = std::make_shared<CountingClient>();
    OVITunesMusicBrowser::Services services;
    services.libraryVM.library = [] { return OViTunesLibrary::make(nullptr); };
    auto closed = OVMusicBrowser::make<OVITunesMusicBrowser>(services);
    // Set before loading starts, so that no report can be missed.
    closed->setClient(client);
    closed->loadRoot(nullptr);
    closed->libraryVM()->loadRootItems();
    clock_->advance(0.5);
    // Exactly one report: none would leave a controller that counts its sources waiting, and a
    // second would count this section twice.
    EXPECT_EQ(client->reports, 1);
    ASSERT_NE(closed->rootColumn(), nullptr);
    ASSERT_EQ(closed->rootColumn()->rootNodes.size(), 1u);
    EXPECT_TRUE(closed->rootColumn()->rootNodes.front()->childNodes.empty());
    // This browser is not the fixture's, so TearDown would not reach it.
    closed->tearDown();
}

} // namespace
