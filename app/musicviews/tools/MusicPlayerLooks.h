#pragma once

// Every look of the music player's views that the gallery draws: the up-next panel empty, with one list, with both,
// with a row selected and with a row under the pointer, its context menu, the drop hint switched on and the arrow
// view. Each look is drawn in a fresh world of its own on the headless window server. Headers only, for the gallery
// and its test.

#include "app/mainwindow/OVMainPanels.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/musicviews/CustomMusicTableview.h"
#include "app/musicviews/OVFeedbackView.h"
#include "app/musicviews/OVLocalMusicMenuView.h"
#include "app/musicviews/OVMusicPlayerController.h"
#include "app/musicviews/OVMusicQueueCell.h"
#include "app/musicviews/OVQueueArrowView.h"

#include "app/controls/OVCustomBackgroundView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace musicviewstest {

// A song of the system's music library: it joins the lists at once, without the store.
class GallerySong : public media::test::OVTestMedia {
public:
    GallerySong(std::string identifier, std::string name, std::string album, std::string artist)
        : OVTestMedia(std::move(identifier), std::move(name)) {
        setAlbumName(std::move(album));
        setArtistName(std::move(artist));
    }
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeITunes; }
};

// A headless application with the program's pictures and texts, a queue of its own and the windows of one look.
class MusicPlayerLooksWorld {
public:
    MusicPlayerLooksWorld() {
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        queue = std::make_shared<OVMusicPlayerQueue>();
    }
    ~MusicPlayerLooksWorld() {
        for (const auto& window : windows) {
            window->close();
        }
        panel.reset();
        windows.clear();
        tracker.reset();
        menu.reset();
        ui::Application::setShared(nullptr);
    }
    MusicPlayerLooksWorld(const MusicPlayerLooksWorld&) = delete;
    MusicPlayerLooksWorld& operator=(const MusicPlayerLooksWorld&) = delete;

    ui::Window* show(std::shared_ptr<ui::View> content) {
        auto window = std::make_shared<ui::Window>(ui::Rect({100, 100}, content->frame().size), ui::Window::kTitled);
        window->setContentView(std::move(content));
        window->makeKeyAndOrderFront();
        window->displayIfNeeded();
        windows.push_back(window);
        return window.get();
    }

    // The queue's two lists and the collection its up-next list came from.
    void fill(int userSongs, int upNextSongs) {
        static const char* const titles[] = {"Blue in Green", "So What", "Freddie Freeloader", "All Blues",
                                             "Flamenco Sketches", "Naima"};
        OVMusicPlayerQueue::Items user, upNext;
        for (int i = 0; i < userSongs + upNextSongs; ++i) {
            auto song = std::make_shared<GallerySong>("song-" + std::to_string(i), titles[i % 6], "Kind of Blue",
                                                      i % 3 == 2 ? "" : "Miles Davis");
            (i < userSongs ? user : upNext).push_back(song);
        }
        auto collection = std::make_shared<OVDefaultItemCollection>();
        collection->setIdentifier("gallery-road-trip");
        collection->setItemName("Road Trip");
        queue->setActiveCollection(collection);
        queue->appendToUpNext(upNext, OVMusicPlayerQueue::UpNextCompletion::notify);
        queue->appendToUserUpNext(user);
    }

    ui::Window* showPanel() {
        panel = std::make_shared<OVMusicPlayerController>(queue, std::make_shared<OVPlayerControl>());
        ui::Window* window = show(panel->view());
        panel->updateQueueViews(true);
        window->display();
        return window;
    }

    CustomMusicTableview& table() { return *panel->tableView.lock(); }

    fnd::ScopedManualClock clock;
    std::shared_ptr<OVMusicPlayerQueue> queue;
    std::shared_ptr<OVMusicPlayerController> panel;
    std::vector<std::shared_ptr<ui::Window>> windows;
    std::shared_ptr<OVLocalMusicMenuView> menu;
    std::shared_ptr<ui::MenuTracker> tracker;

private:
    std::shared_ptr<ui::Application> app_;
};

struct MusicPlayerLook {
    std::string name;
    // Shows the look and answers the window to write (nullptr when it could not be shown).
    std::function<ui::Window*(MusicPlayerLooksWorld&)> show;
};

inline std::vector<MusicPlayerLook> musicPlayerLooks() {
    return {
        {"UpNextEmpty", [](MusicPlayerLooksWorld& world) { return world.showPanel(); }},
        {"UpNextOneList",
         [](MusicPlayerLooksWorld& world) {
             world.fill(0, 4);
             return world.showPanel();
         }},
        {"UpNextBothLists",
         [](MusicPlayerLooksWorld& world) {
             world.fill(2, 3);
             return world.showPanel();
         }},
        {"UpNextSelected",
         [](MusicPlayerLooksWorld& world) {
             world.fill(2, 3);
             ui::Window* window = world.showPanel();
             world.table().selectRowIndexes(ui::IndexSet{2}, false);
             window->display();
             return window;
         }},
        {"UpNextHovered",
         [](MusicPlayerLooksWorld& world) -> ui::Window* {
             world.fill(2, 3);
             ui::Window* window = world.showPanel();
             auto* row = dynamic_cast<OVMusicQueueCell*>(world.table().viewAtColumn(0, 4, true));
             if (!row) {
                 return nullptr;
             }
             row->mouseEntered(ui::Event::mouseEvent(ui::Event::Type::MouseEntered, {10, 10},
                                                     window->windowNumber()));
             window->display();
             return window;
         }},
        {"UpNextMenu",
         [](MusicPlayerLooksWorld& world) {
             auto menu = std::make_shared<OVLocalMusicMenuView>();
             world.tracker = std::make_shared<ui::MenuTracker>(menu->rightClickMenu);
             const ui::Size size = ui::MenuView::measure(*menu->rightClickMenu);
             auto view = std::make_shared<ui::MenuView>(*menu->rightClickMenu, *world.tracker);
             view->setFrame({{0, 0}, size});
             view->setHighlightedItem(menu->rightClickMenu->itemWithTag(OVLocalMusicMenuView::kPlayTag));
             world.menu = menu;
             return world.show(view);
         }},
        {"DropHint",
         [](MusicPlayerLooksWorld& world) {
             auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, 420, 80));
             background->setBackgroundColor(ui::Color::rgb(0x1A / 256.0, 0x1B / 256.0, 0x1E / 256.0));
             auto hint = std::make_shared<OVFeedbackView>(ui::Rect(20, 18, 380, 44));
             auto text = ui::TextField::labelWithString({});
             text->setFrame({20, 11, 340, 22});
             text->setAlignment(ui::TextAlignment::Center);
             hint->addSubview(text);
             hint->setTextField(text);
             hint->setUpFeedbackText();
             hint->setShouldShowFeedback(true);
             hint->setShouldDrawFeedback(true);
             text->setHidden(false);
             background->addSubview(hint);
             return world.show(background);
         }},
        {"ArrowView",
         [](MusicPlayerLooksWorld& world) {
             auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, 300, 120));
             background->setBackgroundColor(ui::Color::rgb(0x1A / 256.0, 0x1B / 256.0, 0x1E / 256.0));
             auto arrow = std::make_shared<OVQueueArrowView>(ui::Rect(10, 10, 280, 100));
             arrow->setBackgroundColor(ui::Color::rgb(0x2B / 256.0, 0x2D / 256.0, 0x30 / 256.0));
             background->addSubview(arrow);
             return world.show(background);
         }},
    };
}

} // namespace musicviewstest
