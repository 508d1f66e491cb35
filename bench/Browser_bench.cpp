// The library browser over a store of 20,000 songs, headless, with the program's pictures and fonts: the browser
// opened to its source outline and the first rows of "All Songs" drawn, with the store already read once (budget
// 200 ms) and with a store opened for the occasion (350 ms); a change of the sort order to the redrawn rows (150 ms);
// one page of the song list scrolled in eight frames (8 ms a frame), rows made only for what comes into view; the
// drag of 20,000 songs written to the pasteboard and read back through the checked reader a drop uses (20 ms); the
// Playlists section of 500 playlists shown (30 ms).

#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVLocalLibraryVM.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVMusicLibraryVMDelegate.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicListDragAndDrop.h"
#include "app/browser/OVOutlineView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableRowView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 20'000;
constexpr int kPlaylists = 500;
constexpr double kWindowWidth = 1000;
constexpr double kBrowserHeight = 577;
constexpr int kFramesPerPage = 8;

// Pumps the main run loop until `done` holds; throws after a generous bound, so a broken load ends the run instead of
// hanging it.
void pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the browser never got there");
        }
        fnd::RunLoop::main().runOnce();
    }
}

std::string trackTitle(int index) {
    return "Track " + std::to_string((index * 7919) % kTracks) + " of the Store";
}

// A private home with the program's bundle, the headless window server, a store of 20,000 songs and one of 500
// playlists; made once per process, removed at the end.
class World {
public:
    static World& shared() {
        static World world;
        return world;
    }

    const std::string& songStore() const { return songStore_; }
    const std::string& playlistStore() const { return playlistStore_; }

    // The store of 20,000 songs, read once already.
    std::shared_ptr<OVMusicLocalStoreCoordinator> warmSongStore() {
        if (!warm_) {
            warm_ = OVMusicLocalStoreCoordinator::make(songStore_);
            bool done = false;
            warm_->fetchAllMediaItems([&](auto, auto) { done = true; });
            pumpUntil([&] { return done; });
        }
        return warm_;
    }

private:
    World() {
        fnd::UserDefaults::setStandardDomain("com.lumentide.Orvo3D.BrowserBench");
        fnd::UserDefaults::resetStandardUserDefaults();
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        makeSongStore();
        makePlaylistStore();
    }

    void makeSongStore() {
        using Model = OVMusicStoreModel;
        std::filesystem::create_directories(fnd::Paths::deletingLastComponent(songStore_));
        auto coordinator = OVMusicLocalStoreCoordinator::make(songStore_);
        auto context = coordinator->privateObjectContext();
        context->performBlockAndWait([&] {
            const fnd::Date start = fnd::Date::now();
            for (int i = 0; i < kTracks; ++i) {
                auto media = context->insertNewObject(Model::kMediaEntity);
                media->setValue(Model::kIdentifier, fnd::Value("song-" + std::to_string(i)));
                media->setValue(Model::kName, fnd::Value(trackTitle(i)));
                media->setValue(Model::kArtistName, fnd::Value("Artist " + std::to_string(i % 300)));
                media->setValue(Model::kAlbumName, fnd::Value("Album " + std::to_string(i % 900)));
                media->setValue(Model::kPlayUrl, fnd::Value("file:///music/" + std::to_string(i) + ".mp3"));
                media->setValue(Model::kCreationDate, fnd::Value(start.addingTimeInterval(i)));
            }
        });
        if (auto error = coordinator->saveContext()) {
            throw std::runtime_error("the song store could not be saved: " + error->localizedDescription());
        }
        coordinator->dispatchQueue()->sync([] {});
    }

    // The playlists go in the way the program makes them: through the view model, one after the other.
    void makePlaylistStore() {
        std::filesystem::create_directories(fnd::Paths::deletingLastComponent(playlistStore_));
        OVLocalLibraryVM::Services services;
        services.storeCoordinator = OVMusicLocalStoreCoordinator::make(playlistStore_);
        auto model = std::make_shared<OVLocalLibraryVM>(services);
        for (int i = 0; i < kPlaylists; ++i) {
            bool done = false;
            model->createPlaylist("Playlist " + std::to_string(i), [&](auto, auto) { done = true; });
            pumpUntil([&] { return done; });
        }
        services.storeCoordinator->dispatchQueue()->sync([] {});
    }

    fnd::test::TemporaryHome home_{"orvo-browser-bench"};
    std::string songStore_ = home_.dataHome() + "/Orvo3D/songs/" + OVMusicLocalStoreCoordinator::kStoreFileName;
    std::string playlistStore_ =
        home_.dataHome() + "/Orvo3D/playlists/" + OVMusicLocalStoreCoordinator::kStoreFileName;
    std::shared_ptr<ui::Application> app_;
    std::shared_ptr<OVMusicLocalStoreCoordinator> warm_;
};

// The browser as the router shows it: the controller's container in a window of the main window's width, laid out at
// the browser's height, its local browser over `store`.
class ShownBrowser {
public:
    explicit ShownBrowser(std::shared_ptr<OVMusicLocalStoreCoordinator> store) : store_(std::move(store)) {
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, kWindowWidth, kBrowserHeight), ui::Window::kTitled);
        window_->orderFront();
        controller_ = std::make_shared<OVMusicBrowserController>();
        controller_->setLocalBrowserFactory([store = store_] {
            OVLocalMusicBrowser::Services services;
            services.libraryVM.storeCoordinator = store;
            return OVMusicBrowser::make<OVLocalMusicBrowser>(services);
        });
        window_->contentView()->addSubview(controller_->browserContainerView());
    }
    ~ShownBrowser() {
        for (const auto& browser : controller_->browsers()) {
            browser->tearDown();
        }
        controller_.reset();
        window_->close();
    }
    ShownBrowser(const ShownBrowser&) = delete;
    ShownBrowser& operator=(const ShownBrowser&) = delete;

    // Opens the browser and waits for "All Songs" to list `rows` songs, then draws the window.
    void open(size_t rows) {
        controller_->loadBrowsers(std::nullopt);
        controller_->layoutBrowserView(kBrowserHeight);
        pumpUntil([&] {
            auto list = songList();
            return list && list->dataContents().size() == rows;
        });
        draw();
    }

    void draw() {
        window_->display();
        benchmark::DoNotOptimize(window_->backingStore());
    }

    std::shared_ptr<OVLocalMusicBrowser> local() const {
        return controller_->browsers().empty()
                   ? nullptr
                   : std::dynamic_pointer_cast<OVLocalMusicBrowser>(controller_->browsers().front());
    }
    std::shared_ptr<OVMusicListColumn> songList() const {
        auto browser = local();
        return browser ? std::dynamic_pointer_cast<OVMusicListColumn>(browser->songListColumn()) : nullptr;
    }
    // The rows whose views the song list's table holds now.
    std::set<int> rowsInView() const {
        std::set<int> rows;
        if (auto list = songList()) {
            list->tableView->enumerateAvailableRowViews([&](ui::TableRowView&, int row) { rows.insert(row); });
        }
        return rows;
    }

private:
    std::shared_ptr<OVMusicLocalStoreCoordinator> store_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVMusicBrowserController> controller_;
};

void BM_OpenToFirstRowsWarmStore(benchmark::State& state) {
    auto store = World::shared().warmSongStore();
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<ShownBrowser>(store);
        state.ResumeTiming();
        shown->open(kTracks);
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstRowsWarmStore)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstRowsColdStore(benchmark::State& state) {
    const std::string path = World::shared().songStore();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ShownBrowser> shown;
        state.ResumeTiming();
        shown = std::make_unique<ShownBrowser>(OVMusicLocalStoreCoordinator::make(path));
        shown->open(kTracks);
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstRowsColdStore)->Unit(benchmark::kMillisecond);

void BM_SortChangeToRedrawnRows(benchmark::State& state) {
    ShownBrowser shown(World::shared().warmSongStore());
    shown.open(kTracks);
    auto model = shown.local()->localLibraryVM();
    int64_t sortType = model->playlistSortType();
    for (auto _ : state) {
        sortType = sortType == 0 ? 1 : 0;
        const std::string firstBefore = shown.songList()->dataContents().front()->identifier();
        model->setPlaylistSortType(sortType);
        pumpUntil([&] {
            const auto& rows = shown.songList()->dataContents();
            return rows.size() == kTracks && rows.front()->identifier() != firstBefore;
        });
        shown.draw();
    }
}
BENCHMARK(BM_SortChangeToRedrawnRows)->Unit(benchmark::kMillisecond);

// One frame of a page scrolled in eight: the rows coming into view are made and the window draws. The counters say
// how many rows the table made over the whole run against the rows scrolled past: the song list asks for an item's
// duration and artwork when its row is made, so rows made for rows never shown would be requests for nothing.
void BM_ScrollOnePageFrame(benchmark::State& state) {
    ShownBrowser shown(World::shared().warmSongStore());
    shown.open(kTracks);
    auto list = shown.songList();
    ui::ScrollView* scroll = ui::ScrollView::enclosingScrollView(*list->tableView);
    const double page = scroll->documentVisibleRect().size.height;
    const double end = kTracks * OVMusicListColumn::kRowHeight - page;
    std::set<int> made = shown.rowsInView();
    double y = 0;
    double scrolledPast = page;
    for (auto _ : state) {
        y += page / kFramesPerPage;
        if (y > end) {
            y = 0;
        }
        scroll->contentView().scrollToPoint({0, y});
        shown.draw();
        state.PauseTiming();
        const std::set<int> now = shown.rowsInView();
        made.insert(now.begin(), now.end());
        scrolledPast += page / kFramesPerPage;
        state.ResumeTiming();
    }
    state.counters["rows_made"] = static_cast<double>(made.size());
    state.counters["rows_shown"] = std::min(scrolledPast, end + page) / OVMusicListColumn::kRowHeight;
}
BENCHMARK(BM_ScrollOnePageFrame)->Unit(benchmark::kMillisecond);

// Every song of "All Songs" dragged: the rows' identifiers written to the drag pasteboard as the song list writes
// them, and read back through the checked reader a drop uses.
void BM_DragArchiveOf20000Songs(benchmark::State& state) {
    ShownBrowser shown(World::shared().warmSongStore());
    shown.open(kTracks);
    auto list = shown.songList();
    auto pasteboard = ui::Pasteboard::pasteboardWithName(ui::Pasteboard::kDragName);
    const ui::IndexSet rows = ui::IndexSet::withRange(0, kTracks);
    size_t read = 0;
    for (auto _ : state) {
        pasteboard->clearContents();
        if (!list->tableViewWriteRowsWithIndexes(*list->tableView, rows, *pasteboard)) {
            state.SkipWithError("the rows were not written");
            break;
        }
        const auto data = pasteboard->dataForType(OVMusicListDragAndDrop::kCustomType);
        const auto identifiers = data ? OVDragIdentifierArchive::read(*data) : std::nullopt;
        read = identifiers ? identifiers->size() : 0;
    }
    if (read != kTracks) {
        state.SkipWithError(("read back " + std::to_string(read) + " identifiers").c_str());
    }
}
BENCHMARK(BM_DragArchiveOf20000Songs)->Unit(benchmark::kMillisecond);

// The view model's root list as it arrives: the Playlists section with 500 playlists.
class RootListRecorder : public OVMusicLibraryVMDelegate {
public:
    void showChildren(const OVLibraryItem&) override {}
    void didBeginLoading(const OVLibraryItem&) override {}
    void didEndLoading(const OVLibraryItem&) override {}
    void didLoadItems(const OVLibraryItems& items, const OVLibraryItem& item) override {
        if (!item) {
            root = items;
        }
    }
    void reloadItem(const OVLibraryItem&) override {}
    void didFailLoading(const fnd::Error&, const OVLibraryItem&) override {}
    void hideError(const OVLibraryItem&) override {}
    void showEmptyPlaceholder(const OVLibraryItem&) override {}
    void hideEmptyPlaceholder(const OVLibraryItem&) override {}
    void clearColumn(const OVLibraryItem&) override {}
    void setColumnHeaderHidden(bool, const OVLibraryItem&) override {}

    std::optional<OVLibraryItems> root;
};

// The Playlists section rebuilt from a root list of 500 playlists and the outline drawn.
void BM_ShowFiveHundredPlaylists(benchmark::State& state) {
    auto store = OVMusicLocalStoreCoordinator::make(World::shared().playlistStore());
    ShownBrowser shown(store);
    shown.open(0);
    OVLocalLibraryVM::Services services;
    services.storeCoordinator = store;
    auto model = std::make_shared<OVLocalLibraryVM>(services);
    auto recorder = std::make_shared<RootListRecorder>();
    model->setDelegate(recorder);
    model->loadRootItems();
    pumpUntil([&] { return recorder->root.has_value(); });
    auto root = shown.local()->rootColumn();
    for (auto _ : state) {
        root->showItems(*recorder->root);
        shown.draw();
    }
    state.counters["rows"] = static_cast<double>(root->outlineView->numberOfRows());
}
BENCHMARK(BM_ShowFiveHundredPlaylists)->Unit(benchmark::kMillisecond);

} // namespace
