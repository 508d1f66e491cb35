/*
 * Stages the pop-over in named states. A look receives a fresh `SearchLooksWorld`, sets the fake
 * services' fields, opens the window, types and answers held searches, and returns the window to
 * draw. The order matters: a search can be answered only once typing, and for radio the clock, has
 * made the controller ask. Windows belong to the world, so a returned pointer is good until that
 * world is destroyed.
 */
#pragma once

// The search pop-over's looks for the gallery and its test: each look shows the pop-over in one state over the
// search's test world, in a headless application with the program's own pictures, fonts and texts.

#include "app/controls/OVCustomTableView.h"
#include "app/media/OVRecentSearchHolder.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/radio/Radio.h"
#include "app/search/OVSearchController.h"
#include "app/search/testsupport/SearchWorld.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuView.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace searchtest {

using search::test::FakeSong;
using search::test::SearchWorld;

// Owns what one look needs, and installs process-wide state while it lives: the shared application
// and the song rows' player-state provider. Two of them alive at once would overwrite each
// other's.
class SearchLooksWorld {
public:
    // The temporary home comes first, so that the application and the controller created later
    // find it in place when they read settings.
    SearchLooksWorld() {
        home_ = std::make_unique<settings::test::TemporaryHome>();
        // Two path components are dropped from the executable: /opt/orvo/bin/gallery leads to
        // /opt/orvo/share/orvo3d. If that folder does not exist, the environment variable is left
        // as it was.
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        OVMusicListTableCell::setPlayerStateProvider([this] {
            return OVMusicListTableCell::PlayerState{fake.activeItem, fake.playing};
        });
    }
    // Windows go before the controller they show, and the provider is cleared because it captures
    // this object; a row painted afterwards would otherwise read a destroyed world. `app_` and
    // `home_` are released after this body, in that order, since members are destroyed in reverse
    // order of declaration.
    ~SearchLooksWorld() {
        for (const auto& window : windows) {
            window->close();
        }
        windows.clear();
        tracker.reset();
        search.reset();
        OVMusicListTableCell::setPlayerStateProvider(nullptr);
        ui::Application::setShared(nullptr);
    }
    // Not copyable: the provider and the fake's services hold the address of this object and of
    // its `fake`.
    SearchLooksWorld(const SearchLooksWorld&) = delete;
    SearchLooksWorld& operator=(const SearchLooksWorld&) = delete;

    // Several turns, because work done in one turn may queue more for the next. Four is a fixed
    // bound, so longer chains would need another call.
    static void pump() {
        for (int i = 0; i < 4; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    ui::Window* show(std::shared_ptr<ui::View> content) {
        // The window takes its size from the content's frame, so the caller must set that frame
        // beforehand. It is read here, before `content` is moved away on the next line.
        auto window = std::make_shared<ui::Window>(ui::Rect({100, 100}, content->frame().size), ui::Window::kTitled);
        window->setContentView(std::move(content));
        window->makeKeyAndOrderFront();
        window->displayIfNeeded();
        windows.push_back(window);
        return window.get();
    }

    // The pop-over in a key window of its size.
    ui::Window* showSearch() {
        search = std::make_shared<OVSearchController>(fake.services());
        auto window = std::make_shared<ui::Window>(
            ui::Rect{100, 100, OVSearchController::kWidth, OVSearchController::kHeight}, ui::Window::kTitled);
        window->setContentViewController(search);
        window->makeKeyAndOrderFront();
        // The controller can ask for the main window through its services; it is set before
        // `pump()` so that queued work already finds it.
        fake.mainWindow = window;
        windows.push_back(window);
        pump();
        return window.get();
    }

    // Setting the field's text from code is followed by an explicit call to the controller,
    // standing in for the notice that real typing would give.
    void type(const std::string& text) {
        search->searchField->setStringValue(text);
        search->searchFieldTextDidChange();
    }

    // The library tab with songs of both sources, the first playing.
    void showSongs() {
        auto blue = FakeSong::make("10", "Blue in Green", OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
        blue->album = "Kind of Blue";
        blue->artist = "Miles Davis";
        auto so = FakeSong::make("1", "So What");
        so->album = "Kind of Blue";
        auto bolero = FakeSong::make("2", "Bolero");
        fake.activeItem = blue;
        fake.currentItem = blue;
        fake.playing = true;
        type("b");
        // Answers the newest search of each list, so the call also works after earlier typing. The
        // second line needs a held store search by then: on an empty list `size() - 1` wraps round
        // and `at()` throws. The result is one library song plus two stored ones, three rows.
        SearchWorld::answer(fake.librarySearches, fake.librarySearches.size() - 1, SearchWorld::Items{blue});
        SearchWorld::answer(fake.storeSearches, fake.storeSearches.size() - 1, SearchWorld::Items{so, bolero});
        pump();
    }

    ui::TableView& table() { return *search->tableView.lock(); }

    // Declared first, so the manual clock is in force before the other members are built and is
    // released after them.
    fnd::ScopedManualClock clock;
    SearchWorld fake;
    std::shared_ptr<OVSearchController> search;
    std::shared_ptr<ui::MenuTracker> tracker;
    std::vector<std::shared_ptr<ui::Window>> windows;

private:
    std::unique_ptr<settings::test::TemporaryHome> home_;
    std::shared_ptr<ui::Application> app_;
};

// The name serves as the picture's file name and as the test's key: "Recent" is written as
// Recent.png. It must therefore be unique and usable in a file name.
struct SearchLook {
    std::string name;
    // Shows the look and answers the window to write (nullptr when it could not be shown).
    std::function<ui::Window*(SearchLooksWorld&)> show;
};

inline std::vector<SearchLook> searchLooks() {
    return {
        {"Recent",
         [](SearchLooksWorld& world) {
             world.fake.userPlaylists = {};
             // The searches are stored before the pop-over opens, so its first display already
             // lists them, one row for each of the three texts.
             OVRecentSearchHolder holder;
             for (const char* text : {"Naima", "So What", "Blue"}) {
                 holder.addSearch(text);
             }
             return world.showSearch();
         }},
        {"RecentEmpty", [](SearchLooksWorld& world) { return world.showSearch(); }},
        {"Results",
         [](SearchLooksWorld& world) {
             ui::Window* window = world.showSearch();
             world.showSongs();
             // Index 1 is the second of the three rows, so the picture shows a selected row beside
             // the playing song.
             world.table().selectRowIndexes(ui::IndexSet{1}, false);
             return window;
         }},
        {"NoResult",
         [](SearchLooksWorld& world) {
             ui::Window* window = world.showSearch();
             world.type("zzz");
             // Both steps must be answered, the library first and then the store; nullopt from
             // each leaves nothing to list. Index 0 is right because this world has seen a single
             // search.
             SearchWorld::answer(world.fake.librarySearches, 0, std::nullopt);
             SearchWorld::answer(world.fake.storeSearches, 0, std::nullopt);
             return window;
         }},
        {"RadioProgress",
         [](SearchLooksWorld& world) {
             world.fake.sourceType = 3;
             ui::Window* window = world.showSearch();
             world.type("jazz");
             // Moves the manual clock past the typing delay without waiting. The radio search is
             // left unanswered on purpose, which keeps the progress indicator visible.
             world.clock->advance(OVSearchController::kRadioSearchDelay);
             return window;
         }},
        {"RadioStations",
         [](SearchLooksWorld& world) {
             world.fake.sourceType = 3;
             ui::Window* window = world.showSearch();
             world.type("jazz");
             world.clock->advance(OVSearchController::kRadioSearchDelay);
             SearchWorld::answer(
                 world.fake.radioSearches, 0,
                 SearchWorld::Items{search::test::makeStation("radios/jazz-1", "Jazz One", {}, "Smooth"),
                                    search::test::makeStation("radios/jazz-2", "Jazz Two")});
             return window;
         }},
        {"RadioLogin",
         [](SearchLooksWorld& world) {
             world.fake.signedIn = false;
             // Source 3 opens the radio side, as in the two looks above; being signed out there
             // gives the login row instead of a search.
             world.fake.sourceType = 3;
             return world.showSearch();
         }},
        {"RowMenu",
         [](SearchLooksWorld& world) -> ui::Window* {
             world.fake.userPlaylists = {};
             world.showSearch();
             world.showSongs();
             world.table().selectRowIndexes(ui::IndexSet{1}, false);
             // The menu is rebuilt once songs and selection are in place, so it reflects the
             // selected row. Without a menu the look gives nullptr, which the gallery reports as
             // nothing shown.
             world.search->rebuildMenus();
             const auto& menu = world.search->mainMenu;
             if (!menu) {
                 return nullptr;
             }
             // The view takes the tracker by reference, so the world keeps it alive for as long as
             // the window may draw.
             world.tracker = std::make_shared<ui::MenuTracker>(menu);
             const ui::Size size = ui::MenuView::measure(*menu);
             auto view = std::make_shared<ui::MenuView>(*menu, *world.tracker);
             // The frame must be set before `show()`, which sizes the window from it. The first
             // item is highlighted to show that state too; the check guards `front()` on an empty
             // menu.
             view->setFrame({{0, 0}, size});
             if (!menu->items().empty()) {
                 view->setHighlightedItem(menu->items().front().get());
             }
             return world.show(view);
         }},
    };
}

} // namespace searchtest
