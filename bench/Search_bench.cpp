// The player's search pop-over, headless, with the program's pictures and fonts. A keystroke on the library tab to
// its rows shown and drawn, over a store of 20,000 items and a Music library of 20,000 songs (`BM_LibraryKeystroke`,
// budget 40 ms; the Music library's song list is read once before, as the program keeps it). A keystroke on the radio
// tab to the drawn rows of the catalogue's answer, from the loopback TLS radio service with the client certificate
// (`BM_RadioKeystrokeToRows`, budget 0.5 s of waiting for the text to rest plus 60 ms). The library browser opened
// with its three sources (radio signed out, the local library over the same store, the Music library with a
// remembered playlist of 200 of its 20,000 songs) to that playlist's rows drawn (`BM_BrowserOpenToRememberedEntry`,
// budget 250 ms); the half second the Music library waits before it reports its playlists is a wait, not work, and
// runs on a manual clock.

#include "app/browser/OVITunesMusicBrowser.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVRadioBrowser.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesLibrary.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/OVRadioStoreCoordinator.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "app/search/OVSearchController.h"
#include "app/search/testsupport/SearchWorld.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/media/ScriptedMusicLibrary.h"
#include "platform/net/testsupport/FakeReachability.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 20'000;
const net::HttpHeaders kJson{{"Content-Type", "application/json"}};

void pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the search never showed its rows");
        }
        fnd::RunLoop::main().runOnce();
    }
}

// A page of 30 stations, as the catalogue answers a search.
std::string stationsPage() {
    std::string content;
    for (int i = 0; i < 30; ++i) {
        content += std::string(i ? "," : "") + R"({"name":"Jazz )" + std::to_string(i) +
                   R"(","permalink":"radios/jazz-)" + std::to_string(i) + R"(","description":"Smooth"})";
    }
    return R"({"body":{"page":0,"totalPages":4,"totalResults":120,"content":[)" + content + "]}}";
}

// The Music library's 20,000 songs, persistent IDs from 1,000,000.
std::vector<media::LibraryMediaItem> librarySongs() {
    std::vector<media::LibraryMediaItem> songs;
    songs.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        media::LibraryMediaItem song;
        song.persistentID = 1'000'000 + static_cast<uint64_t>(i);
        song.title = "Track " + std::to_string(i);
        song.albumTitle = "Album " + std::to_string(i % 900);
        song.artistName = "Artist " + std::to_string(i % 300);
        song.location = fnd::Url::fileURLWithPath("/music/library/" + std::to_string(i) + ".mp3");
        song.totalTime = 200'000;
        songs.push_back(std::move(song));
    }
    return songs;
}

// A private home with the program's bundle, the headless window server, a store of 20,000 items, a Music library of
// 20,000 songs and the loopback radio service; made once per process, removed at the end.
class World {
public:
    static World& shared() {
        static World world;
        return world;
    }

    // A pop-over in a window of its own over the stores and the catalogue, the rest answered by fakes.
    std::shared_ptr<OVSearchController> makeSearch(int16_t sourceType) {
        fakes_.sourceType = sourceType;
        OVSearchServices services = fakes_.services();
        services.hasMusicLibrary = [] { return true; };
        auto library = library_;
        services.searchLibrarySongs = [library](const std::string& text, OVSearchServices::ItemsCompletion done) {
            library->iTunesFactory()->searchSongs(text, std::move(done));
        };
        auto store = store_;
        services.searchStoreItems = [store](const std::string& text, OVSearchServices::ItemsCompletion done) {
            return store->searchItems(nullptr, true, text,
                                      [done = std::move(done)](auto items, auto) { done(std::move(items)); });
        };
        auto radio = radio_;
        services.searchRadios = [radio](const std::string& text, OVSearchServices::ItemsCompletion done) {
            return std::static_pointer_cast<void>(
                radio->searchRadios(text, [done = std::move(done)](auto collection, auto, auto) {
                    done(collection ? collection->addItems() : std::nullopt);
                }));
        };
        services.cancelRadioSearch = [radio](const std::shared_ptr<void>& handle) {
            radio->cancelRequest(std::static_pointer_cast<OVRadioRequest>(handle));
        };
        auto search = std::make_shared<OVSearchController>(services);
        window_ = std::make_shared<ui::Window>(
            ui::Rect{100, 100, OVSearchController::kWidth, OVSearchController::kHeight}, ui::Window::kTitled);
        window_->setContentViewController(search);
        window_->makeKeyAndOrderFront();
        return search;
    }
    ui::Window& window() { return *window_; }
    const std::shared_ptr<OVMusicLocalStoreCoordinator>& store() const { return store_; }

private:
    World() {
        fnd::UserDefaults::setStandardDomain("com.lumentide.Orvo3D.SearchBench");
        fnd::UserDefaults::resetStandardUserDefaults();
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        makeStore();
        makeLibrary();
        service_.catalogueServer().route("/Pillow/search",
                                         [page = stationsPage()](const net::test::LoopbackServer::Request&,
                                                                 net::test::LoopbackServer::Exchange& exchange) {
                                             exchange.respond(200, kJson, page);
                                         });
    }

    void makeStore() {
        using Model = OVMusicStoreModel;
        const std::string path = home_.dataHome() + "/Orvo3D/" + OVMusicLocalStoreCoordinator::kStoreFileName;
        std::filesystem::create_directories(fnd::Paths::deletingLastComponent(path));
        store_ = OVMusicLocalStoreCoordinator::make(path);
        auto context = store_->privateObjectContext();
        context->performBlockAndWait([&] {
            const fnd::Date start = fnd::Date::now();
            for (int i = 0; i < kItems; ++i) {
                auto media = context->insertNewObject(Model::kMediaEntity);
                media->setValue(Model::kIdentifier, fnd::Value("song-" + std::to_string(i)));
                media->setValue(Model::kName, fnd::Value("Track " + std::to_string(i) + " stored"));
                media->setValue(Model::kArtistName, fnd::Value("Artist " + std::to_string(i % 300)));
                media->setValue(Model::kAlbumName, fnd::Value("Album " + std::to_string(i % 900)));
                media->setValue(Model::kPlayUrl, fnd::Value("file:///music/" + std::to_string(i) + ".mp3"));
                media->setValue(Model::kCreationDate, fnd::Value(start.addingTimeInterval(i)));
            }
        });
        if (auto error = store_->saveContext()) {
            throw std::runtime_error("the store could not be saved: " + error->localizedDescription());
        }
        store_->dispatchQueue()->sync([] {});
    }

    void makeLibrary() {
        library_ = OViTunesLibrary::make(
            std::make_shared<media::ScriptedMusicLibrary>(librarySongs(), std::vector<media::LibraryPlaylist>{}));
        // The program keeps the song list once read; a keystroke never waits for the first read.
        bool read = false;
        library_->iTunesFactory()->fetchAllSongs([&](auto) { read = true; });
        pumpUntil([&] { return read; });
    }

    fnd::test::TemporaryHome home_{"orvo-search-bench"};
    std::shared_ptr<ui::Application> app_;
    std::shared_ptr<OVMusicLocalStoreCoordinator> store_;
    std::shared_ptr<OViTunesLibrary> library_;
    radio::test::RadioServiceFixture service_;
    net::test::FakeReachability reachability_{{true, false}};
    std::shared_ptr<OVRadioStoreCoordinator> radio_ = std::make_shared<OVRadioStoreCoordinator>();
    search::test::SearchWorld fakes_;
    std::shared_ptr<ui::Window> window_;
};

// The user's typing: the field's text changes and tells the controller.
void type(OVSearchController& search, const std::string& text) {
    search.searchField->setStringValue(text);
    search.searchFieldTextDidChange();
}

// Rows whose first entry is named as the text says, then drawn.
void waitForRows(OVSearchController& search, ui::Window& window, const std::string& first) {
    pumpUntil([&] {
        const auto& rows = search.dataContents();
        if (rows.empty()) {
            return false;
        }
        const auto* item = std::get_if<std::shared_ptr<OVDataStoreItem>>(&rows.front());
        return item && (*item)->name().rfind(first, 0) == 0;
    });
    window.display();
}

void BM_LibraryKeystroke(benchmark::State& state) {
    World& world = World::shared();
    auto search = world.makeSearch(0);
    // Two texts in turn, each matching 1,111 songs and 1,111 stored items: the Music library's come first.
    const std::string texts[] = {"Track 1", "Track 2"};
    int turn = 0;
    type(*search, "Track");
    waitForRows(*search, world.window(), "Track");
    for (auto _ : state) {
        const std::string& text = texts[turn++ % 2];
        type(*search, text);
        waitForRows(*search, world.window(), text);
    }
    state.counters["rows"] = static_cast<double>(search->dataContents().size());
}
BENCHMARK(BM_LibraryKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RadioKeystrokeToRows(benchmark::State& state) {
    World& world = World::shared();
    auto search = world.makeSearch(3);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search->cancelSearch(nullptr);
        state.ResumeTiming();
        type(*search, "jazz " + std::to_string(turn++));
        waitForRows(*search, world.window(), "Jazz");
    }
}
BENCHMARK(BM_RadioKeystrokeToRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The library browser as the router opens it, in a window of the main window's width, over the world's store and a
// Music library of the same 20,000 songs with its Music list and a playlist of 200 of them.
class OpenedBrowser {
public:
    static constexpr const char* kRememberedPlaylist = "200";
    static constexpr size_t kRememberedSongs = 200;

    explicit OpenedBrowser(const std::shared_ptr<OVMusicLocalStoreCoordinator>& store) {
        static const std::shared_ptr<OViTunesLibrary> library = [] {
            media::LibraryPlaylist music;
            music.persistentID = 100;
            music.name = "Music";
            music.distinguishedKind = 3;
            media::LibraryPlaylist evening;
            evening.persistentID = 200;
            evening.name = "Evening";
            for (size_t i = 0; i < kItems; ++i) {
                music.items.push_back(1'000'000 + i);
                if (i % (kItems / kRememberedSongs) == 0) {
                    evening.items.push_back(1'000'000 + i);
                }
            }
            return OViTunesLibrary::make(std::make_shared<media::ScriptedMusicLibrary>(
                librarySongs(), std::vector<media::LibraryPlaylist>{music, evening}));
        }();
        controller_ = std::make_shared<OVMusicBrowserController>();
        OVMusicBrowserController::BrowserFactories factories;
        factories.radio = [] { return OVMusicBrowser::make<OVRadioBrowser>(); };
        factories.local = [store] {
            OVLocalMusicBrowser::Services services;
            services.libraryVM.storeCoordinator = store;
            return OVMusicBrowser::make<OVLocalMusicBrowser>(services);
        };
        factories.musicLibrary = [this] {
            OVITunesMusicBrowser::Services services;
            services.libraryVM.library = [] { return library; };
            library_ = OVMusicBrowser::make<OVITunesMusicBrowser>(services);
            return library_;
        };
        controller_->setBrowserFactories(factories);
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 1100, 577), ui::Window::kTitled);
        window_->orderFront();
        window_->contentView()->addSubview(controller_->browserContainerView());
        controller_->layoutBrowserView(577);
    }
    ~OpenedBrowser() {
        controller_.reset();
        library_.reset();
        window_->close();
    }
    OpenedBrowser(const OpenedBrowser&) = delete;
    OpenedBrowser& operator=(const OpenedBrowser&) = delete;

    // Opens the browser and waits for the remembered playlist's rows, then draws the window. The Music library's
    // report waits half a second on purpose: the manual clock skips it.
    void open(fnd::ManualClock& clock) {
        controller_->loadBrowsers(std::nullopt);
        pumpUntil([&] {
            clock.advance(OVITunesLibraryVM::kSourcesReportDelay);
            auto list = library_ && library_->columns().size() > 1
                            ? std::dynamic_pointer_cast<OVMusicListColumn>(library_->columns()[1])
                            : nullptr;
            return controller_->isBrowserLoaded() && list && list->dataContents().size() == kRememberedSongs;
        });
        window_->display();
    }

private:
    std::shared_ptr<OVMusicBrowserController> controller_;
    std::shared_ptr<OVITunesMusicBrowser> library_;
    std::shared_ptr<ui::Window> window_;
};

void BM_BrowserOpenToRememberedEntry(benchmark::State& state) {
    World& world = World::shared();
    fnd::ScopedManualClock clock;
    OVCoreEnvironment::setActiveUserAccount({});
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(
        {{"CollectionType", int64_t{4}}, {"Identifier", OpenedBrowser::kRememberedPlaylist}});
    for (auto _ : state) {
        state.PauseTiming();
        auto browser = std::make_unique<OpenedBrowser>(world.store());
        state.ResumeTiming();
        browser->open(clock.clock());
        state.PauseTiming();
        browser.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrowserOpenToRememberedEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
