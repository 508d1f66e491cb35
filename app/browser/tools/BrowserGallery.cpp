// Writes the library browser's looks as PNG files for a person to look at, on the headless window server: the source
// outline's rows in each state and as a drop target, and the browser's placeholder, error and progress views.
// Usage: orvo_browser_gallery <folder>

#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVMusicLibraryStatusViewHandler.h"
#include "app/browser/testsupport/FakeBrowser.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TableRowView.h"
#include "platform/ui/Window.h"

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

    ui::Window* show(std::shared_ptr<ui::View> content) {
        window = std::make_shared<ui::Window>(ui::Rect({100, 100}, content->frame().size), ui::Window::kTitled);
        content->setFrameOrigin({0, 0});
        window->contentView()->addSubview(content);
        window->makeKeyAndOrderFront();
        return window.get();
    }

    fnd::ScopedManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVBrowserSourceColumn> source;
    std::vector<std::shared_ptr<FakeBrowser>> browsers;

private:
    std::unique_ptr<settings::test::TemporaryHome> home_;
    std::shared_ptr<ui::Application> app_;
};

// The host views a browser lays its status views into: the source column's container and the browser view.
class GalleryClient : public OVMusicBrowserClient {
public:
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
    browser->loadRoot(nullptr);
    auto outline = world.source->outlineView.lock();
    browser->root()->outlineView = outline;
    world.source->rootColumns = {browser->root()};
    world.source->rootColumnHash = {{Type::OVMusicDataStoreTypeLocal, browser->root()}};
    world.browsers.push_back(browser);
    outline->reloadData();
    browser->root()->expandNode(browser->root()->rootNodes[0]);
    outline->layoutVisibleRows();
    style(*outline);
    return window;
}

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
    world.browsers.push_back(browser);
    return browser;
}

struct Look {
    std::string name;
    std::function<ui::Window*(World&)> show;
};

std::vector<Look> looks() {
    return {
        {"RootRowStates",
         [](World& world) {
             return showRootRows(world, [](OVOutlineView& outline) {
                 setState(outline, 2, OVRowViewState::ovRowViewStateHighlight);
                 setState(outline, 3, OVRowViewState::ovRowViewStateActive);
                 setState(outline, 4, OVRowViewState::ovRowViewStateDeActive);
             });
         }},
        {"RootRowSelectedFocused",
         [](World& world) {
             ui::Window* window = showRootRows(world, [](OVOutlineView& outline) {
                 outline.selectRowIndexes(ui::IndexSet{2}, false);
             });
             window->makeFirstResponder(world.source->outlineView.lock().get());
             return window;
         }},
        {"RootRowDropTarget",
         [](World& world) {
             return showRootRows(world, [](OVOutlineView& outline) {
                 if (ui::TableRowView* row = outline.rowViewAtRow(3, false)) {
                     row->setTargetForDropOperation(true);
                 }
             });
         }},
        {"Placeholder",
         [](World& world) {
             auto client = std::make_shared<GalleryClient>();
             auto browser = statusBrowser(world, client);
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
             browser->didFailLoading(fnd::Error(OVMusicBrowser::kNetworkFailureDomain, 259), nullptr);
             return window;
         }},
        {"Progress",
         [](World& world) {
             auto client = std::make_shared<GalleryClient>();
             auto browser = statusBrowser(world, client);
             ui::Window* window = world.show(client->content);
             browser->didBeginLoading(nullptr);
             return window;
         }},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool written = true;
    for (const Look& look : looks()) {
        World world;
        ui::Window* window = look.show(world);
        if (!window) {
            std::fprintf(stderr, "%s: nothing was shown\n", look.name.c_str());
            written = false;
            continue;
        }
        window->display();
        const std::filesystem::path png = folder / (look.name + ".png");
        if (!window->writePNG(png.string()).ok()) {
            std::fprintf(stderr, "could not write %s\n", png.c_str());
            written = false;
        }
    }
    return written ? 0 : 1;
}
