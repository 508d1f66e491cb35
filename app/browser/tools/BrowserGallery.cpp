// Writes the library browser's looks as PNG files for a person to look at, on the headless window server: the source
// outline's rows in each state and as a drop target, the browser's placeholder, error and progress views, the song
// list's header (empty, a playlist of twelve songs, a smart list) with its sort menu open, the song rows (at rest,
// under the pointer, selected, the player's song playing and paused) and the song list's two selection menus; then
// the whole browser with its three sources (radio signed in on "Local" and signed out, Explore open), the radio
// and tag columns, station rows (at rest, playing, selected, the loading row) and the Music library's albums.
// Usage: orvo_browser_gallery <folder> [parts of looks' names, comma-separated]

#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/OVITunesMusicBrowser.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVMusicLibraryStatusViewHandler.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicListHeader.h"
#include "app/browser/OVMusicListMenus.h"
#include "app/browser/OVMusicListSortMenu.h"
#include "app/browser/OVRadioBrowser.h"
#include "app/browser/OVRadioBrowserRootColumn.h"
#include "app/browser/OVRadioColumn.h"
#include "app/browser/OVRadioStationColumn.h"
#include "app/browser/OViTunesAlbumsColumn.h"
#include "app/browser/testsupport/FakeBrowser.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVUtilities.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OViTunesLibrary.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/radio/Collections.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/Radio.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/RadiolineCountry.h"
#include "app/radio/Radios.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ScriptedMusicLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/TableRowView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::FakeBrowser;
using Type = OVMusicDataStoreType;

// A headless application with the program's pictures, fonts and texts, and a home of its own.
class World {
public:
    // The temporary home comes first, so that what is built after it finds that home. The bundle
    // folder is sought beside the program's own folder: /opt/x/bin/gallery loses two components to
    // become /opt/x, which gives /opt/x/share/orvo3d. If there is no such folder, the environment
    // stays as it was. The application is made shared before the status views' nib is registered.
    World() {
        home_ = std::make_unique<settings::test::TemporaryHome>();
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        OVMusicLibraryStatusViewHandler::registerNib();
    }
    ~World() {
        // The controllers tear their browsers down while the application and its windows still stand.
        controllers.clear();
        // These are the fake browsers that looks made directly; no controller owns them, so they
        // are torn down here. The shared application is cleared last, after the window has closed.
        for (const auto& browser : browsers) {
            browser->tearDown();
        }
        if (window) {
            window->close();
        }
        ui::Application::setShared(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The window takes its size from the content, so the content's frame must be set before this
    // call; its origin is then moved to the window's corner. The returned pointer is owned by
    // `window` and is good until the next call or the end of this World.
    ui::Window* show(std::shared_ptr<ui::View> content) {
        window = std::make_shared<ui::Window>(ui::Rect({100, 100}, content->frame().size), ui::Window::kTitled);
        content->setFrameOrigin({0, 0});
        window->contentView()->addSubview(content);
        window->makeKeyAndOrderFront();
        return window.get();
    }

    // Declared first and so destroyed last, after the views, browsers and application that may
    // have read the time. pumpUntil and showBrowser move it forward by hand.
    fnd::ScopedManualClock clock;
    // Where the look goes; a look that writes it itself (an open menu's window) says so in `written`.
    std::string png;
    bool written = false;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVBrowserSourceColumn> source;
    std::vector<std::shared_ptr<FakeBrowser>> browsers;
    std::vector<std::shared_ptr<OVMusicBrowserController>> controllers;
    // What a look's views need kept while they are drawn.
    std::vector<std::shared_ptr<void>> kept;

private:
    std::unique_ptr<settings::test::TemporaryHome> home_;
    std::shared_ptr<ui::Application> app_;
};

// The host views a browser lays its status views into: the source column's container and the browser view.
class GalleryClient : public OVMusicBrowserClient {
public:
    // The two host views lie side by side and fill the content: the source column's container from
    // 0 to 216 and the browser view from 216 to 816. A look shows `content`, so a status view
    // appears in the picture whichever of the two it is laid into.
    GalleryClient() {
        content = std::make_shared<ui::View>(ui::Rect(0, 0, 816, 400));
        root = std::make_shared<ui::View>(ui::Rect(0, 0, 216, 400));
        browser = std::make_shared<ui::View>(ui::Rect(216, 0, 600, 400));
        content->addSubview(root);
        content->addSubview(browser);
    }
    std::shared_ptr<ui::View> browserView() override { return browser; }
    std::shared_ptr<ui::View> rootContainerView() override { return root; }

    std::shared_ptr<ui::View> content;
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::View> browser;
};

// The local section: the header and four playlists, with the rows in the given states.
ui::Window* showRootRows(World& world, const std::function<void(OVOutlineView&)>& style) {
    world.source = OVBrowserSourceColumn::make();
    world.source->contentView->setFrame({0, 0, 216, 240});
    ui::Window* window = world.show(world.source->contentView);
    auto browser = OVMusicBrowser::make<FakeBrowser>(Type::OVMusicDataStoreTypeLocal, std::vector<int>{4}, "Playlist ");
    // One top node with four children: the header is row 0, and the playlists become rows 1 to 4
    // once it is expanded. The looks' row numbers count on this.
    browser->loadRoot(nullptr);
    auto outline = world.source->outlineView.lock();
    browser->root()->outlineView = outline;
    world.source->rootColumns = {browser->root()};
    world.source->rootColumnHash = {{Type::OVMusicDataStoreTypeLocal, browser->root()}};
    world.browsers.push_back(browser);
    // The root column is attached to the source column before the reload, so the outline finds the
    // section, and the header is expanded after it, when the outline knows the node.
    outline->reloadData();
    browser->root()->expandNode(browser->root()->rootNodes[0]);
    // Laying out comes before `style`, because the styles look up existing row and cell views and
    // would find none for rows not yet laid out.
    outline->layoutVisibleRows();
    style(*outline);
    return window;
}

// Writes the state straight into the cell, past the selection, so that several states can stand
// side by side in one picture. The redraw is asked for by hand, as setting the field does not do
// it. A row without such a cell is left alone without any report.
void setState(OVOutlineView& outline, int row, OVRowViewState state) {
    if (auto* cell = dynamic_cast<OVColumnTableCellView*>(outline.viewAtColumn(0, row, false))) {
        cell->state = state;
        cell->setNeedsDisplay(true);
    }
}

// A browser over the gallery client, for the status views.
std::shared_ptr<FakeBrowser> statusBrowser(World& world, const std::shared_ptr<GalleryClient>& client) {
    auto browser = OVMusicBrowser::make<FakeBrowser>(Type::OVMusicDataStoreTypeLocal, std::vector<int>{0});
    browser->setClient(client);
    browser->loadRoot(nullptr);
    // Handing the browser to the World keeps it alive while the look is drawn and has it torn down
    // afterwards.
    world.browsers.push_back(browser);
    return browser;
}

// A song as the song list shows it; every answer comes at once.
class GallerySong : public OVMediaItem {
public:
    GallerySong(std::string identifier, std::string title, std::optional<std::string> album,
                std::optional<std::string> artist, double seconds)
        : identifier_(std::move(identifier)), title_(std::move(title)), album_(std::move(album)),
          artist_(std::move(artist)), seconds_(seconds) {}
    std::string identifier() const override { return identifier_; }
    std::string name() const override { return title_; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeLocal; }
    std::optional<std::string> albumName() const override { return album_; }
    std::optional<std::string> artistName() const override { return artist_; }
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override { completion(nullptr); }
    void requestAvailability(std::function<void(bool)> completion) override { completion(true); }
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override { completion(std::nullopt); }
    // Calls back before it returns. GalleryListSource::totalDuration depends on that, so a version
    // that answers later would need a different sum there.
    void requestDuration(std::function<void(double)> completion) override { completion(seconds_); }

private:
    std::string identifier_;
    std::string title_;
    std::optional<std::string> album_;
    std::optional<std::string> artist_;
    double seconds_;
};

// Twelve songs of 3,725 s in all.
OVLibraryItems twelveSongs() {
    // The first song lasts 315 s and the other eleven 310 s, so the total is 315 + 11 × 310 =
    // 3,725 s, a little over an hour. Identifiers count from 0 and titles from 1: "song-0" is
    // "Song 1".
    OVLibraryItems songs;
    for (int i = 0; i < 12; ++i) {
        songs.push_back(std::make_shared<GallerySong>("song-" + std::to_string(i), "Song " + std::to_string(i + 1),
                                                      "Night Drive", "The Lanterns", i == 0 ? 315.0 : 310.0));
    }
    return songs;
}

// Makes a collection with nothing but an identifier and a name. The menus' playlists, the song
// list's parent and the rows of showAlbums are all made here.
std::shared_ptr<OVDefaultItemCollection> playlist(const std::string& identifier, const std::string& name) {
    auto made = std::make_shared<OVDefaultItemCollection>();
    made->setIdentifier(identifier);
    made->setItemName(name);
    return made;
}

// What the header and the song list ask of the list's source and of the library: the sort order, the total play time
// (summed at once) and whether the collection can be edited.
class GalleryListSource : public OVMusicColumnActionSource, public OVMusicLocalLibraryAction {
public:
    // The one flag answers both whether the collection can be edited and whether a user playlist
    // is selected, so the smart list look turns both off by passing false.
    explicit GalleryListSource(bool editable) : editable_(editable) {}
    // The order is fixed, and setSortType drops what it is given, so a look cannot change the
    // sorting by opening or using the sort menu.
    int64_t sortType() override { return OVMusicListSortMenu::kCustomOrder; }
    // Two playlists for the menus' "Add to Playlist".
    void fetchPlaylists(PlaylistsCompletion completion) override {
        completion(Playlists{playlist("gallery-road-trip", "Road Trip"), playlist("gallery-evening", "Evening")},
                   std::nullopt);
    }
    void setSortType(int64_t) override {}
    bool isUserPlaylistSelected() override { return editable_; }
    void totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) override {
        double total = 0;
        for (const auto& item : items) {
            if (auto song = std::dynamic_pointer_cast<OVMediaItem>(item)) {
                // The callback adds to a local variable through a reference. This works because
                // GallerySong answers within the call; an answer after this method returned would
                // write to a variable that is gone. Items that are not songs add nothing, and an
                // empty list is formatted as zero.
                song->requestDuration([&total](double seconds) { total += seconds; });
            }
        }
        completion(OVUtilities::formatDurationText(total));
    }
    bool canEditSelectedCollection() override { return editable_; }

private:
    bool editable_;
};

// The song list's header over the browser's colour, showing `songs` of the collection `name`.
struct ShownHeader {
    // The header is given the address of `songs` and a plain pointer to `source`, so this struct
    // must live, unmoved, until the picture is drawn; the looks put it into `world.kept` for that.
    // The sort menu is declared after the header and so is destroyed before the header whose
    // pop-up it was built on.
    std::shared_ptr<OVMusicListHeader> header;
    std::unique_ptr<OVMusicListSortMenu> sortMenu;
    std::shared_ptr<GalleryListSource> source;
    OVLibraryItems songs;
    OVLibraryItem collection;
};

ui::Window* showHeader(World& world, ShownHeader& shown, const std::string& name, OVLibraryItems songs, bool editable) {
    constexpr double kWidth = 640;
    auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, kWidth, OVMusicListHeader::kHeight));
    background->setBackgroundColor(ui::Color::rgb(0.1171875, 0.125, 0.13671875));
    shown.header = OVMusicListHeader::make(kWidth, nullptr);
    // The sort menu is built on the header's own pop-up, so the header has to exist first. The
    // items are installed before the header sets up its view and before prepareSortMenu is called
    // for a collection.
    shown.sortMenu = std::make_unique<OVMusicListSortMenu>(shown.header->sortPopUp, ui::Action(), nullptr);
    shown.sortMenu->installItems();
    shown.header->setupView();
    background->addSubview(shown.header->playListHeader);
    ui::Window* window = world.show(background);
    shown.source = std::make_shared<GalleryListSource>(editable);
    // The songs are moved into `shown` before the header is refreshed, because refreshHeader
    // receives the address of this list and not of the argument, which ends with the call.
    shown.songs = std::move(songs);
    shown.collection = std::make_shared<GallerySong>(name, name, std::nullopt, std::nullopt, 0);
    // An empty name stands for "no collection": the header is cleared instead of filled, which is
    // how the empty header look is made.
    if (!name.empty()) {
        shown.sortMenu->prepareSortMenu(shown.collection);
        shown.header->refreshHeader({shown.collection, OVMusicDataStoreType::OVMusicDataStoreTypeLocal, &shown.songs,
                                     shown.source.get(), shown.source.get()},
                                    shown.collection);
    } else {
        shown.header->clearHeader();
    }
    window->contentView()->layoutSubtreeIfNeeded();
    return window;
}

// The window of the menu that `open` pops up, drawn and written while the menu tracks; the menu closes unchosen.
ui::Window* openMenuWindow(World& world, const std::function<void()>& open) {
    // The block is queued before the menu opens, since `open` does not come back until the menu
    // has closed. It is queued for the event tracking mode, so it runs inside the menu's own loop,
    // when the menu's window is on screen, and not in an ordinary turn of the main loop.
    fnd::RunLoop::main().perform(
        [&world] {
            for (ui::Window* window : ui::Application::shared().orderedWindows()) {
                // Apart from the look's own window the menu's is the one expected here, so the
                // first other window in the order is drawn. Setting `written` tells main that the
                // picture is done.
                if (window != world.window.get()) {
                    window->display();
                    world.written = ui::test::GalleryLook::write(*window, world.png);
                    break;
                }
            }
            // Without the cancel the menu would go on tracking, waiting for an event that nobody
            // sends, and `open` would not return.
            if (auto* tracker = ui::MenuTracker::current()) {
                tracker->cancel();
            }
        },
        {fnd::kEventTrackingRunLoopMode});
    open();
    return world.window.get();
}

// The song list of a playlist in its window (560 × 577, the browser's height) with five songs, the player's active
// song (`active`, none below 0) playing or paused, the pointer over `hovered` and `selected` selected.
struct ShownSongList {
    std::shared_ptr<OVMusicListColumn> column;
    std::shared_ptr<OVMusicLibraryColumnDelegate> browser = std::make_shared<OVMusicLibraryColumnDelegate>();
    std::shared_ptr<GalleryListSource> source = std::make_shared<GalleryListSource>(true);
    OVLibraryItems songs;
    // The provider is shared by all cells and holds the active song, so it is cleared here to keep
    // one look's player from showing up in the next look's rows.
    ~ShownSongList() { OVMusicListTableCell::setPlayerStateProvider(nullptr); }
};

ui::Window* showSongList(World& world, int active, bool playing, int hovered, const ui::IndexSet& selected) {
    auto shown = std::make_shared<ShownSongList>();
    // Stored before anything else is built, so the column, its source and its songs outlive this
    // function and are there when main draws the window. openSongMenu finds the struct again as
    // the last entry of `kept`, so nothing may be pushed after it here.
    world.kept.push_back(shown);
    const char* titles[] = {"Harbour Lights", "Long Way Home", "Neon Rain", "Paper Moon", "Slow Motion"};
    for (int i = 0; i < 5; ++i) {
        // The fourth song knows its artist only.
        const std::optional<std::string> album = i == 3 ? std::nullopt : std::optional<std::string>("Night Drive");
        // The lengths run 59, 120, 181, 242 and 303 s, that is 0:59, 2:00, 3:01, 4:02 and 5:03, so
        // the rows show a time under a minute, a full minute and seconds below ten.
        shown->songs.push_back(std::make_shared<GallerySong>("song-" + std::to_string(i), titles[i], album,
                                                             "The Lanterns", 59.0 + 61.0 * i));
    }
    OVMusicListTableCell::PlayerState player;
    // A negative index leaves the player without an active song. Any other index must be below 5,
    // because it is used without a check.
    if (active >= 0) {
        player.activeItem = std::dynamic_pointer_cast<OVMediaItem>(shown->songs[static_cast<size_t>(active)]);
        player.playing = playing;
    }
    // The lambda keeps its own copy of the state, as the local `player` ends with this function.
    // It is installed before the rows are made, so the cells can read it from the start.
    OVMusicListTableCell::setPlayerStateProvider([player] { return player; });
    shown->column = OVMusicListColumn::make();
    auto& column = *shown->column;
    // The frame is set before world.show, which takes the window's size from it. The delegates,
    // source type and parent follow before showItems, so the column has them when its rows arrive.
    column.columnContainerView->setFrame({0, 0, 560, 577});
    ui::Window* window = world.show(column.columnContainerView);
    column.delegate = shown->browser;
    column.actionSource = shown->source;
    column.libraryActionDelegate = shown->source;
    column.sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
    column.parent = playlist("gallery-road-trip", "Road Trip");
    column.showItems(shown->songs);
    column.tableView->layoutVisibleRows();
    if (!selected.isEmpty()) {
        column.tableView->selectRowIndexes(selected, false);
    }
    // The pointer moves after the rows are laid out and selected, so it lands on the row where the
    // picture will show it. The row's middle is converted to window coordinates, which is what
    // moveMouse takes along with the window. A negative index leaves the pointer where it is.
    if (hovered >= 0) {
        auto* server = dynamic_cast<ui::HeadlessWindowServer*>(&ui::Application::shared().windowServer());
        const ui::Rect rect = column.tableView->rectOfRow(hovered);
        if (server) {
            server->moveMouse(*window, column.tableView->convertPointToView({rect.midX(), rect.midY()}, nullptr));
        }
    }
    return window;
}

// One of the song list's selection menus, open over the list with `selected` selected.
ui::Window* openSongMenu(World& world, const ui::IndexSet& selected) {
    showSongList(world, -1, false, -1, selected);
    auto shown = std::static_pointer_cast<ShownSongList>(world.kept.back());
    auto column = shown->column;
    // Exactly one selected row takes the single selection menu: {1} does, {0, 1, 2} takes the
    // other, and so would an empty selection.
    const bool single = selected.count() == 1;
    // The playlist submenu is prepared before the menu is fetched and opened, so its entries are
    // there when the menu is drawn. fetchPlaylists answers within the call, so there is nothing to
    // wait for.
    column->menus().prepareAddToPlaylistMenu(single);
    const std::shared_ptr<ui::Menu> menu =
        single ? column->menus().singleSelectionMenu : column->menus().multipleSelectionMenu;
    // With no menu to open, the null result makes main report that nothing was shown and count the
    // look as failed.
    if (!menu) {
        return nullptr;
    }
    // The lambda holds both the menu and the column, so they stay alive while the menu tracks. The
    // position is given in the table's coordinates.
    return openMenuWindow(world, [menu, column] {
        menu->popUpMenuPositioningItem(nullptr, {200, 200}, column->tableView.get());
    });
}

// ---- The whole browser with its three sources.

fnd::Value parsedJson(const std::string& text) {
    // Text that does not parse gives an empty value instead of an error, so a slip in one of the
    // JSON texts below shows up as missing rows in the picture.
    auto value = fnd::Json::parse(text);
    return value.ok() ? value.value() : fnd::Value();
}

// One page of catalogue entries: name, permalink and a description.
fnd::Value galleryPage(const std::vector<std::string>& names, const std::string& prefix) {
    // The permalinks are numbered by position: "France" and "Germany" with the prefix "countries/"
    // get "countries/0" and "countries/1". The names go into the JSON text unescaped, so they must
    // not hold quotes or backslashes. The page calls itself 1 of 1, so it promises no further
    // page.
    std::string content;
    for (size_t i = 0; i < names.size(); ++i) {
        content += std::string(i ? "," : "") + R"({"name":")" + names[i] + R"(","permalink":")" + prefix +
                   std::to_string(i) + R"(","description":"Jazz, soul and late-night talk"})";
    }
    return parsedJson(R"({"body":{"page":1,"totalPages":1,"content":[)" + content + "]}}");
}

// showStationRows counts on the order and number of these names: it plays the second, selects the
// fourth and splits the five into pages of three and two. The signed-in browser's station lists
// use them too.
const std::vector<std::string> kStationNames = {"Harbour FM", "City Jazz", "Night Owl Radio", "Coastline Classics",
                                                "Morning Talk"};

// The radio catalogue as the gallery shows it: every fetch answered at once, the fixed entries as shipped and two
// collections under Explore.
OVRadioLibraryVM::Store galleryRadioStore(bool signedIn) {
    using Completion = OVRadioStoreCoordinator::Completion;
    OVRadioLibraryVM::Store s;
    // Delivers the five stations within the call and then returns a null request, because nothing
    // is left to cancel. The return type is spelled out as an empty shared pointer so that the
    // lambdas that pass it on agree on one type.
    auto stations = [](const Completion& completion) {
        completion(OVRadioItemCollection::initWithName(Radios::make(galleryPage(kStationNames, "radios/")), "Radios",
                                                       OVRadioDataStoreItemType::OVRadioDataStoreItemTypeLocal),
                   std::nullopt, nullptr);
        return std::shared_ptr<OVRadioRequest>();
    };
    s.fetchCountryItems = [stations](const auto& item, Completion completion) {
        // One function serves two levels: with a country it answers with stations, and without one
        // it answers with the list of countries.
        if (item) {
            return stations(completion);
        }
        completion(OVRadioItemCollection::initWithName(
                       RadiolineCountries::make(galleryPage({"France", "Germany", "Japan"}, "countries/")), "Countries",
                       OVRadioDataStoreItemType::OVRadioDataStoreItemTypeCountry),
                   std::nullopt, nullptr);
        return std::shared_ptr<OVRadioRequest>();
    };
    s.fetchCollectionItems = [stations](const auto&, Completion completion, auto) { return stations(completion); };
    s.fetchLocalRadios = stations;
    s.fetchPopularRadios = stations;
    s.cancelRequest = [](const auto&) {};
    // No request is started and the handler is not called, which fits the catalogue's single page.
    s.loadNextPage = [](OVRadioItemCollection&, auto) { return std::shared_ptr<OVRadioRequest>(); };
    s.networkFailureError = [] { return std::optional<fnd::Error>(); };
    s.defaultCollection = [] {
        return parsedJson(R"([{"Collection Name":"Radio","Child Nodes":[
            {"Collection Name":"Local","Identifier":"Local","Filter Type":"1"},
            {"Collection Name":"Popular","Identifier":"Popular","Filter Type":"4"},
            {"Collection Name":"Countries","Identifier":"Country","Filter Type":"3"},
            {"Collection Name":"Explore","Identifier":"Explore","Filter Type":"5"}]}])");
    };
    s.localCollections = [] {
        return Collections::make(parsedJson(R"({"body":{"content":[{"name":"Blues","permalink":"tags/blues"},
            {"name":"Moods","permalink":"categories/radioline_moods"}]}})"));
    };
    // The same flag decides the account in showBrowser, so the radio section and the account agree
    // on whether someone is signed in.
    s.isRadioServiceEnabled = [signedIn] { return signedIn; };
    // The alert is answered with a fixed value at once, so no look waits for a person to press a
    // button.
    s.showRadioStationAlert = [] { return int64_t{1}; };
    s.pausePlayback = [] {};
    return s;
}

media::LibraryPlaylist libraryPlaylist(uint64_t id, const std::string& name, int64_t kind, uint64_t parent = 0) {
    media::LibraryPlaylist list;
    list.persistentID = id;
    list.parentID = parent;
    list.name = name;
    list.distinguishedKind = kind;
    // These are the persistent IDs of the two songs in galleryMusicLibrary, so both places have to
    // change together. Every list made here, the folder included, holds the same two songs.
    list.items = {1, 2};
    return list;
}

// A Music library of two songs, its Music list, a folder of two playlists and one playlist at the top.
std::shared_ptr<OViTunesLibrary> galleryMusicLibrary() {
    std::vector<media::LibraryMediaItem> songs;
    // The song's place in the library is derived from its title, so song 1 is at "/music/Blue
    // Hour.mp3".
    for (uint64_t id : {1, 2}) {
        media::LibraryMediaItem song;
        song.persistentID = id;
        song.title = id == 1 ? "Blue Hour" : "Paper Lanterns";
        song.location = fnd::Url::fileURLWithPath("/music/" + song.title + ".mp3");
        song.totalTime = 200000;
        songs.push_back(song);
    }
    // The nesting comes from the parent IDs alone: "Road" (201) and "Coast" (202) name 200 as
    // their parent and so lie in "Trips", while the lists with parent 0 are at the top.
    return OViTunesLibrary::make(std::make_shared<media::ScriptedMusicLibrary>(
        songs,
        std::vector<media::LibraryPlaylist>{libraryPlaylist(100, "Music", 3), libraryPlaylist(200, "Trips", 0),
                                            libraryPlaylist(201, "Road", 0, 200), libraryPlaylist(202, "Coast", 0, 200),
                                            libraryPlaylist(300, "Favourites", 0)}));
}

// Turns the main loop (and the clock, for the Music library's half-second report) until `done` or ten seconds.
bool pumpUntil(World& world, const std::function<bool()>& done) {
    // The limit is measured in real time, because the World's clock jumps 0.05 s on every turn,
    // however fast the turns are. The half-second report thus comes due after about ten turns,
    // with no real waiting. A condition that already holds returns true without turning the loop
    // at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        world.clock->advance(0.05);
    }
    return true;
}

// The browser as the router shows it (1000 × 577), over the gallery's radio catalogue, the local library of an
// empty home and the gallery's Music library, open on the remembered entry; `then` changes it before the picture.
ui::Window* showBrowser(World& world, bool signedIn, const std::function<void(OVMusicBrowserController&)>& then) {
    // The account provider is set on the environment and not on this World, so the signed-out case
    // has to clear it, or it would still have the account of an earlier look. Both cases settle it
    // before the controller and its browsers are made.
    if (signedIn) {
        OVCoreEnvironment::setActiveUserAccount([] { return fnd::Value(fnd::Dictionary{{"Email", "a@b.c"}}); });
    } else {
        OVCoreEnvironment::setActiveUserAccount({});
    }
    // The remembered entry is stored before loadBrowsers, which opens the browser on it: "Local"
    // when signed in and "All Songs" when signed out. It goes into the defaults of the World's
    // temporary home.
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(
        {{"CollectionType", int64_t{signedIn ? 3 : 0}}, {"Identifier", signedIn ? "Local" : "All Songs"}});
    auto controller = std::make_shared<OVMusicBrowserController>();
    // The World's destructor clears this list first, which lets the controller take its browsers
    // down while the window is still there.
    world.controllers.push_back(controller);
    OVMusicBrowserController::BrowserFactories factories;
    // The factories take `signedIn` by value, so they do not depend on this function's arguments
    // whenever the controller calls them.
    factories.radio = [signedIn] {
        OVRadioBrowser::Services services;
        services.store = galleryRadioStore(signedIn);
        return OVMusicBrowser::make<OVRadioBrowser>(services);
    };
    factories.local = [] { return OVMusicBrowser::make<OVLocalMusicBrowser>(); };
    factories.musicLibrary = [] {
        OVITunesMusicBrowser::Services services;
        // The library is made once and shared by the lambda, so each request for it gets the same
        // object; making it inside the lambda would hand out a new library every time.
        std::shared_ptr<OViTunesLibrary> library = galleryMusicLibrary();
        services.libraryVM.library = [library] { return library; };
        return OVMusicBrowser::make<OVITunesMusicBrowser>(services);
    };
    // The factories must be in place before loadBrowsers, which makes the browsers. In between,
    // the view goes into its window and is laid out at its own height.
    controller->setBrowserFactories(factories);
    ui::Window* window = world.show(controller->browserContainerView());
    controller->layoutBrowserView(controller->browserContainerView()->frame().size.height);
    controller->loadBrowsers(std::nullopt);
    // Loading finishes over several turns of the loop, so it is pumped until the controller
    // reports it. On a timeout the null result makes main count the look as failed and go on with
    // the next.
    if (!pumpUntil(world, [&] { return controller->isBrowserLoaded(); })) {
        std::fprintf(stderr, "the browser did not finish loading\n");
        return nullptr;
    }
    // What the remembered entry started (its column's rows) lands.
    for (int pass = 0; pass < 20; ++pass) {
        fnd::RunLoop::main().runOnce();
        world.clock->advance(0.05);
    }
    // The change comes after loading has settled, so it finds the sections and nodes it wants to
    // open. The layout below has to follow it, since opening a node adds rows to the outline.
    if (then) {
        then(*controller);
    }
    window->contentView()->layoutSubtreeIfNeeded();
    if (auto outline = controller->rootColumn()->outlineView.lock()) {
        outline->layoutVisibleRows();
    }
    return window;
}

// Finds the radio browser by its type and not by its place among the sections. The result is null
// when the controller has none, and the caller has to check for that.
std::shared_ptr<OVRadioBrowserRootColumn> radioSection(OVMusicBrowserController& controller) {
    for (const auto& browser : controller.browsers()) {
        if (auto radio = std::dynamic_pointer_cast<OVRadioBrowser>(browser)) {
            return radio->rootColumn();
        }
    }
    return nullptr;
}

// A radio column (countries, or the tags of a collection) in its own window.
ui::Window* showRadioColumn(World& world, const std::string& permalink, const std::string& name,
                            const OVLibraryItems& items) {
    auto column = OVRadioColumn::make(400);
    // The World holds the column, because the caller gets nothing but the window back. The parent
    // is set before the rows, as in the other column looks.
    world.kept.push_back(column);
    ui::Window* window = world.show(column->columnContainerView);
    column->parent = RadioCollection::make(fnd::Value{{"permalink", permalink}, {"name", name}});
    column->showItems(items);
    column->tableView->layoutVisibleRows();
    return window;
}

// The station column: five stations, the second the player's (playing), the fourth selected, and the loading row
// under them while the next page comes.
class PagingStations : public OVMusicLibraryColumnDelegate {
public:
    // Always promising more keeps the loading row in the picture; with false there would be no
    // reason for it after the second page.
    bool canLoadMore(const OVLibraryItem&) override { return true; }
};

ui::Window* showStationRows(World& world) {
    auto column = OVRadioStationColumn::make(560, 577);
    auto browser = std::make_shared<PagingStations>();
    world.kept.push_back(column);
    // The delegate is kept alongside the column, so that it is still there when the window is
    // drawn after this function has returned.
    world.kept.push_back(browser);
    column->delegate = browser;
    ui::Window* window = world.show(column->columnContainerView);
    OVLibraryItems stations;
    for (size_t i = 0; i < kStationNames.size(); ++i) {
        stations.push_back(Radio::make(fnd::Value{{"permalink", "radios/" + std::to_string(i)},
                                                  {"name", kStationNames[i]},
                                                  {"description", i == 2 ? "" : "Jazz, soul and late-night talk"}}));
    }
    OVMusicListTableCell::PlayerState player;
    // Index 1 is "City Jazz". The provider gets a copy of this state before any row is made.
    player.activeItem = std::dynamic_pointer_cast<OVMediaItem>(stations[1]);
    player.playing = true;
    OVMusicListTableCell::setPlayerStateProvider([player] { return player; });
    column->refreshHeader(RadioCollection::make(fnd::Value{{"permalink", "countries/fr"}, {"name", "France"}}));
    // The first page, a scroll to its end, and the second page: the loading row stays under it for the next.
    column->showItems(OVLibraryItems(stations.begin(), stations.begin() + 3));
    column->scrollViewDidEnd();
    column->showItems(OVLibraryItems(stations.begin() + 3, stations.end()));
    // The selection waits for the second page: the first brings rows 0 to 2, and row 3, "Coastline
    // Classics", is the first row of the second. Selected any earlier, it would not exist yet.
    column->tableView->selectRowIndexes(ui::IndexSet{3}, false);
    column->tableView->layoutVisibleRows();
    return window;
}

ui::Window* showAlbums(World& world) {
    auto column = OViTunesAlbumsColumn::make(400);
    world.kept.push_back(column);
    ui::Window* window = world.show(column->columnContainerView);
    auto albums = std::make_shared<OVLocalLibraryRootItem>();
    albums->setName("Albums");
    // The column gets the "Albums" root entry as its parent before the rows. The rows are plain
    // collections with identifiers such as "album-Coastline", and the selected one, index 1, is
    // "Paper Lanterns".
    column->parent = albums;
    OVLibraryItems rows;
    for (const char* name : {"Night Drive", "Paper Lanterns", "Coastline", "Blue Hour", "Harbour Lights"}) {
        rows.push_back(playlist(std::string("album-") + name, name));
    }
    column->showItems(rows);
    column->tableView->selectRowIndexes(ui::IndexSet{1}, false);
    column->tableView->layoutVisibleRows();
    return window;
}

// The name serves both as the picture's file name and as the text that the command line's parts
// are matched against. `show` builds the look in the given World and returns the window to draw,
// or null when it failed.
struct Look {
    std::string name;
    std::function<ui::Window*(World&)> show;
};

// This only lists the looks; nothing is built until main calls `show`, so looks that are filtered
// out cost nothing. The names have to differ, or one picture would replace another.
std::vector<Look> looks() {
    return {
        {"RootRowStates",
         [](World& world) {
             return showRootRows(world, [](OVOutlineView& outline) {
                 // Rows 2, 3 and 4 get one state each, while the header and the first playlist
                 // stay at rest for comparison.
                 setState(outline, 2, OVRowViewState::ovRowViewStateHighlight);
                 setState(outline, 3, OVRowViewState::ovRowViewStateActive);
                 setState(outline, 4, OVRowViewState::ovRowViewStateDeActive);
             });
         }},
        {"RootRowSelectedFocused",
         [](World& world) {
             ui::Window* window =
                 showRootRows(world, [](OVOutlineView& outline) { outline.selectRowIndexes(ui::IndexSet{2}, false); });
             // The selection is made first, then the outline becomes the first responder, so that
             // the row is drawn as selected in a focused list.
             window->makeFirstResponder(world.source->outlineView.lock().get());
             return window;
         }},
        {"RootRowDropTarget",
         [](World& world) {
             return showRootRows(world, [](OVOutlineView& outline) {
                 // The row view is looked up without making one, so the result can be null and is
                 // checked.
                 if (ui::TableRowView* row = outline.rowViewAtRow(3, false)) {
                     row->setTargetForDropOperation(true);
                 }
             });
         }},
        {"Placeholder",
         [](World& world) {
             auto client = std::make_shared<GalleryClient>();
             auto browser = statusBrowser(world, client);
             // The placeholder flag is set on the view model before the browser is asked to show
             // the placeholder, so the request finds it.
             browser->vm().placeholder = true;
             ui::Window* window = world.show(client->content);
             browser->showEmptyPlaceholder(nullptr);
             return window;
         }},
        {"NetworkError",
         [](World& world) {
             auto client = std::make_shared<GalleryClient>();
             auto browser = statusBrowser(world, client);
             ui::Window* window = world.show(client->content);
             // The error is passed to the browser's own failure handler, so the picture shows what
             // the browser itself makes of it, with no real request behind it.
             browser->didFailLoading(fnd::Error(OVMusicBrowser::kNetworkFailureDomain, 259), nullptr);
             return window;
         }},
        {"Progress",
         [](World& world) {
             auto client = std::make_shared<GalleryClient>();
             auto browser = statusBrowser(world, client);
             ui::Window* window = world.show(client->content);
             // The loading is begun and never ended, so the progress view is still up when the
             // window is drawn.
             browser->didBeginLoading(nullptr);
             return window;
         }},
        {"SongListHeaderEmpty",
         [](World& world) {
             auto shown = std::make_shared<ShownHeader>();
             world.kept.push_back(shown);
             return showHeader(world, *shown, "", {}, true);
         }},
        {"SongListHeaderPlaylist",
         [](World& world) {
             auto shown = std::make_shared<ShownHeader>();
             world.kept.push_back(shown);
             return showHeader(world, *shown, "Road Trip", twelveSongs(), true);
         }},
        {"SongListHeaderSmartList",
         [](World& world) {
             auto shown = std::make_shared<ShownHeader>();
             world.kept.push_back(shown);
             return showHeader(world, *shown, "Most Played", twelveSongs(), false);
         }},
        {"SortMenuOpen",
         [](World& world) -> ui::Window* {
             auto shown = std::make_shared<ShownHeader>();
             world.kept.push_back(shown);
             showHeader(world, *shown, "Road Trip", twelveSongs(), true);
             // The click opens the pop-up's menu, and the block queued by openMenuWindow draws it
             // from within. Holding `shown` keeps the header alive for as long as the menu is
             // open.
             return openMenuWindow(world, [shown] { shown->header->sortPopUp->performClick(nullptr); });
         }},
        {"SongRowsPlaying", [](World& world) { return showSongList(world, 2, true, 1, ui::IndexSet{3}); }},
        {"SongRowsPaused", [](World& world) { return showSongList(world, 2, false, -1, ui::IndexSet{}); }},
        {"SongMenuSingleSelection", [](World& world) { return openSongMenu(world, ui::IndexSet{1}); }},
        {"SongMenuMultipleSelection",
         [](World& world) {
             return openSongMenu(world, ui::IndexSet{0, 1, 2});
         }},
        {"BrowserRadioSignedIn", [](World& world) { return showBrowser(world, true, nullptr); }},
        {"BrowserRadioSignedOut", [](World& world) { return showBrowser(world, false, nullptr); }},
        {"BrowserRadioExploreOpen",
         [](World& world) {
             return showBrowser(world, true, [](OVMusicBrowserController& controller) {
                 auto section = radioSection(controller);
                 // Both the section and its Explore node may be missing, in which case the browser
                 // is drawn unopened.
                 if (section && section->exploreNode()) {
                     section->expandItem(section->exploreNode());
                 }
             });
         }},
        {"RadioColumnCountries",
         [](World& world) {
             OVLibraryItems countries;
             for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
                      {"fr", "France"}, {"de", "Germany"}, {"jp", "Japan"}, {"br", "Brazil"}}) {
                 countries.push_back(
                     RadiolineCountry::make(fnd::Value{{"permalink", "countries/" + code}, {"name", name}}));
             }
             return showRadioColumn(world, "countries", "Countries", countries);
         }},
        {"RadioColumnTags",
         [](World& world) {
             OVLibraryItems tags;
             for (const char* tag : {"Blues", "Jazz", "Soul", "Talk"}) {
                 tags.push_back(RadioCollection::make(
                     fnd::Value{{"permalink", std::string("tags/") + tag}, {"name", std::string(tag)}}));
             }
             return showRadioColumn(world, OVRadioColumn::kTagsPermalink, "Tags", tags);
         }},
        {"StationRows", [](World& world) { return showStationRows(world); }},
        {"MusicLibraryAlbums", [](World& world) { return showAlbums(world); }},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        // The exit code is 2 for wrong arguments, 1 when at least one look could not be shown or
        // written, and 0 otherwise.
        std::fprintf(stderr, "usage: %s <folder> [parts of looks' names, comma-separated]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool written = true;
    // Only the looks whose names contain one of the comma-separated parts (all without a second argument).
    std::vector<std::string> parts{""};
    if (argc == 3) {
        parts.clear();
        std::string rest = argv[2];
        // Each turn takes the text before the first comma and erases it together with the comma;
        // what is left at the end is the last part. "Song,Station" gives "Song" and "Station". A
        // trailing comma, as in "Song,", adds an empty part, which matches every look.
        for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1)) {
            parts.push_back(rest.substr(0, comma));
        }
        parts.push_back(rest);
    }
    for (const Look& look : looks()) {
        // A look is drawn once, however many parts its name contains. The comparison is
        // case-sensitive.
        if (std::none_of(parts.begin(), parts.end(),
                         [&](const std::string& part) { return look.name.find(part) != std::string::npos; })) {
            continue;
        }
        // Each look gets a World of its own, which ends with this pass of the loop, also on
        // `continue`, so its application, window and home are gone before the next one is made.
        // `window` below points into it.
        World world;
        const std::filesystem::path png = folder / (look.name + ".png");
        world.png = png.string();
        ui::Window* window = look.show(world);
        // This check has to come before the drawing below: the menu looks return their main window
        // too, and writing that would replace the menu's picture under the same name.
        if (world.written) {
            continue;
        }
        if (!window) {
            std::fprintf(stderr, "%s: nothing was shown\n", look.name.c_str());
            // A failed look is remembered for the exit code, and the remaining looks are still
            // drawn.
            written = false;
            continue;
        }
        window->display();
        if (!ui::test::GalleryLook::write(*window, png.string())) {
            written = false;
        }
    }
    return written ? 0 : 1;
}
