/*
 * Pairs the name of each look with a function that prepares a `MusicPlayerLooksWorld` and answers
 * a window to be written. Where a look needs songs or a player, its function first fills the
 * world's queue or fake player, then has the world build the views and open the window; some then
 * change a row and draw again. The world owns the windows, so an answered pointer is good only
 * while that world lives. The application and the player services are shared by the whole process
 * and cleared when a world ends, so two worlds must not overlap.
 */
#pragma once

// Every look of the music player's views that the gallery draws: the mini player with a song, a station, its drop
// hint (nothing to play), play only (nothing current but a collection) and buffering; the progress slider; the
// up-next panel empty, with one list, with both, with a row selected and with a row under the pointer, its context
// menu, the drop hint switched on, the arrow view and the status menu's player row. Each look is drawn in a fresh world of its own on the headless window server. Headers only, for the gallery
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
#include "app/musicviews/OVPlayerSlider.h"
#include "app/musicviews/OVPlayerSliderCell.h"
#include "app/musicviews/OVPlayerVC.h"
#include "app/musicviews/OVPlayerViewControllerFakes.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "app/statusmenu/OVStatusMiniPlayerCell.h"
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
        // A home of its own for the defaults the views write, then the program's own bundle beside the build
        // (pictures, fonts and texts) over the home's empty one.
        home_ = std::make_unique<settings::test::TemporaryHome>();
        // Two components come off the program's path: /build/bin/gallery becomes /build, and the
        // bundle is looked for in /build/share/orvo3d.
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            // The last argument lets this replace a value that is already set, which is why it has
            // to run after the temporary home is made. Without the folder the variable stays as it
            // was.
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        queue = std::make_shared<OVMusicPlayerQueue>();
    }
    // Takes things down in order of use: the windows close while their views still exist, and the
    // menu's view goes with its window before the tracker and the menu it was built from. The
    // shared services and application are cleared last, so the views go while both are still
    // installed.
    ~MusicPlayerLooksWorld() {
        for (const auto& window : windows) {
            window->close();
        }
        panel.reset();
        windows.clear();
        tracker.reset();
        menu.reset();
        mini.reset();
        OVPlayerViewControllerServices::setShared({});
        ui::Application::setShared(nullptr);
    }
    // A copy would clear the shared application and services a second time, under the world still
    // using them.
    MusicPlayerLooksWorld(const MusicPlayerLooksWorld&) = delete;
    MusicPlayerLooksWorld& operator=(const MusicPlayerLooksWorld&) = delete;

    // Opens a window of the content's own size, so the content needs its frame before it comes
    // here. The size is read before the content is moved into the window. The world keeps the
    // window; the caller gets a plain pointer to it.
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
            // Titles repeat after six songs, and every third song has no artist, so rows without
            // one are drawn too. With `fill(2, 3)` songs 0 and 1 go to the user's list and 2, 3
            // and 4 to up-next, where song 2 is the one with the empty artist.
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

    // Builds the panel over the queue as it stands, so looks call `fill` first. The rows are
    // updated only once the view is in its window, after `show` has already drawn, hence the
    // second drawing here.
    ui::Window* showPanel() {
        panel = std::make_shared<OVMusicPlayerController>(queue, std::make_shared<OVPlayerControl>());
        ui::Window* window = show(panel->view());
        panel->updateQueueViews(true);
        window->display();
        return window;
    }

    // Usable only after `showPanel`, which sets `panel`. The locked pointer is gone when this
    // returns, so the reference relies on the panel's views to keep the table alive.
    CustomMusicTableview& table() { return *panel->tableView.lock(); }

    // The mini player over the fake player's answers, as the bar lays it out.
    ui::Window* showMiniPlayer(const std::function<void(OVPlayerVC&)>& state) {
        // The fake's services are installed before the mini player is made, so it is built over
        // them. What `fake` should answer has to be set before this method is called, because
        // `state` already runs inside it.
        OVPlayerViewControllerServices::setShared(fake.services());
        mini = OVPlayerVC::make();
        auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, 800, 64));
        background->setBackgroundColor(ui::Color::rgb(0x2B / 256.0, 0x2D / 256.0, 0x30 / 256.0));
        mini->playerView->setFrame({0, 0, 800, 64});
        background->addSubview(mini->playerView);
        ui::Window* window = show(background);
        // `state` runs with the view in its window; the layout and drawing after it bring its
        // changes into the picture.
        state(*mini);
        window->contentView()->layoutSubtreeIfNeeded();
        window->display();
        return window;
    }

    // A song playing, a minute in.
    void playSong() {
        // Only fills in the fake's answers and shows nothing; a look may change single answers
        // before it calls `showMiniPlayer`.
        fake.status = FakePlayerWorld::Status::playing;
        fake.playerItem = true;
        fake.viewModelItem = true;
        fake.identifier = "song-0";
        fake.title = "Blue in Green";
        fake.subtitle = "Kind of Blue, Miles Davis";
        // 65 of 337 seconds, which is 1:05 into a song of 5:37.
        fake.clock = FakePlayerWorld::Clock{65, 337};
        fake.canNext = true;
        fake.canPrevious = true;
    }

    // Declared first, so it is in place before the constructor makes the application and the
    // queue, and it is the last member to go.
    fnd::ScopedManualClock clock;
    std::shared_ptr<OVMusicPlayerQueue> queue;
    // Null until `showPanel` runs; looks without the up-next panel leave it so.
    std::shared_ptr<OVMusicPlayerController> panel;
    std::vector<std::shared_ptr<ui::Window>> windows;
    std::shared_ptr<OVLocalMusicMenuView> menu;
    std::shared_ptr<ui::MenuTracker> tracker;
    FakePlayerWorld fake;
    std::shared_ptr<OVPlayerVC> mini;

private:
    std::unique_ptr<settings::test::TemporaryHome> home_;
    // Declared after the home, so it is released first and the application's end still finds the
    // home there.
    std::shared_ptr<ui::Application> app_;
};

// The name is also the PNG's file name and what the test looks a case up by, so it must be unique
// and fit for a file name.
struct MusicPlayerLook {
    std::string name;
    // Shows the look and answers the window to write (nullptr when it could not be shown).
    std::function<ui::Window*(MusicPlayerLooksWorld&)> show;
};

// Building the list draws nothing; a look does its work when its `show` is called. The functions
// hold their own copies of `nowPlaying`, since the local one ends with this call.
inline std::vector<MusicPlayerLook> musicPlayerLooks() {
    auto nowPlaying = [](OVPlayerVC& mini) {
        mini.applyPlayerState();
        mini.updateNowPlaying();
        mini.updateTransportButtons();
        mini.setPlayPauseState();
    };
    return {
        {"MiniPlayerSong",
         [nowPlaying](MusicPlayerLooksWorld& world) {
             world.playSong();
             return world.showMiniPlayer(nowPlaying);
         }},
        {"MiniPlayerRadio",
         [nowPlaying](MusicPlayerLooksWorld& world) {
             world.playSong();
             world.fake.radio = true;
             world.fake.title = "Late Night Jazz";
             world.fake.description = "Smooth jazz around the clock";
             // A station has no position to show, so the song's clock is taken away again. Answers
             // not changed here, such as the identifier and both skip buttons, stay as `playSong`
             // set them.
             world.fake.clock.reset();
             return world.showMiniPlayer(nowPlaying);
         }},
        {"MiniPlayerDropHint",
         [](MusicPlayerLooksWorld& world) {
             return world.showMiniPlayer([](OVPlayerVC& mini) { mini.disableControls(); });
         }},
        {"MiniPlayerPlayOnly",
         [](MusicPlayerLooksWorld& world) {
             world.fake.activeCollection = true;
             return world.showMiniPlayer([](OVPlayerVC& mini) { mini.resetControls(); });
         }},
        {"MiniPlayerBuffering",
         [nowPlaying](MusicPlayerLooksWorld& world) {
             world.playSong();
             // Has to follow `playSong`, which sets the status to playing.
             world.fake.status = FakePlayerWorld::Status::buffering;
             return world.showMiniPlayer([nowPlaying](OVPlayerVC& mini) {
                 nowPlaying(mini);
                 mini.showBufferingState();
             });
         }},
        {"Slider",
         [](MusicPlayerLooksWorld& world) {
             auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, 320, 30));
             background->setBackgroundColor(ui::Color::rgb(0x2B / 256.0, 0x2D / 256.0, 0x30 / 256.0));
             // Centred in the 320 by 30 background: 10 points are left at each side and 9 above
             // and below.
             auto slider = std::make_shared<OVPlayerSlider>(ui::Rect(10, 9, 300, 12));
             slider->setMinValue(0);
             slider->setMaxValue(337);
             // 120 of 337 puts the value about 36 % along the track, so both the filled and the
             // unfilled part show.
             slider->setDoubleValue(120);
             if (auto* cell = slider->playerCell()) {
                 // The song look's colours, as the mini player gives them.
                 cell->knobColor = OVPlayerVC::kSongKnob;
                 cell->fillColor = OVPlayerVC::kSongFill;
                 cell->unFillColor = OVPlayerVC::kSongTrack;
             }
             background->addSubview(slider);
             return world.show(background);
         }},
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
             // The table exists only once the panel is shown, so the row is selected afterwards
             // and the window drawn again. Row 2 of the 7 is a song's row; the test expects it to
             // be active.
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
                 // Row 4 is not a song's row, so there is nothing to hover. This null beside the
                 // window pointer is why the function spells out its return type.
                 return nullptr;
             }
             // No real pointer moves here: the row is handed the event itself and answers by
             // showing its remove button, which the test checks.
             row->mouseEntered(ui::Event::mouseEvent(ui::Event::Type::MouseEntered, {10, 10},
                                                     window->windowNumber()));
             window->display();
             return window;
         }},
        {"UpNextMenu",
         [](MusicPlayerLooksWorld& world) {
             auto menu = std::make_shared<OVLocalMusicMenuView>();
             world.tracker = std::make_shared<ui::MenuTracker>(menu->rightClickMenu);
             // The view gets the menu's measured size as its frame, because `show` sizes the
             // window from it.
             const ui::Size size = ui::MenuView::measure(*menu->rightClickMenu);
             auto view = std::make_shared<ui::MenuView>(*menu->rightClickMenu, *world.tracker);
             view->setFrame({{0, 0}, size});
             view->setHighlightedItem(menu->rightClickMenu->itemWithTag(OVLocalMusicMenuView::kPlayTag));
             // The view was built from this menu and the tracker, so the world holds both beyond
             // the end of this function, for as long as the window may draw.
             world.menu = menu;
             return world.show(view);
         }},
        {"DropHint",
         [](MusicPlayerLooksWorld& world) {
             auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, 420, 80));
             background->setBackgroundColor(ui::Color::rgb(0x1A / 256.0, 0x1B / 256.0, 0x1E / 256.0));
             // Centred twice: 380 by 44 in 420 by 80 leaves 20 and 18 points, and the text's 340
             // by 22 inside the hint leaves 20 and 11.
             auto hint = std::make_shared<OVFeedbackView>(ui::Rect(20, 18, 380, 44));
             auto text = ui::TextField::labelWithString({});
             text->setFrame({20, 11, 340, 22});
             text->setAlignment(ui::TextAlignment::Center);
             hint->addSubview(text);
             // The hint is given its field before `setUpFeedbackText` runs; the label itself
             // starts out empty.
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
             // Lighter than the background, so the view's edges stand out in the 10 points left
             // around it.
             arrow->setBackgroundColor(ui::Color::rgb(0x2B / 256.0, 0x2D / 256.0, 0x30 / 256.0));
             background->addSubview(arrow);
             return world.show(background);
         }},
        {"StatusPlayerRow",
         [](MusicPlayerLooksWorld& world) {
             // The background takes the cell's fixed size, so the picture holds the row and no
             // margin. The texts are set by hand below, without the queue or the fake player.
             auto background = std::make_shared<OVCustomBackgroundView>(
                 ui::Rect({0, 0}, OVStatusMiniPlayerCell::kCellSize));
             background->setBackgroundColor(ui::Color::rgb(0x1E / 256.0, 0x1F / 256.0, 0x22 / 256.0));
             auto row = OVStatusMiniPlayerCell::makeCell();
             row->songName->setStringValue("Blue in Green");
             row->artistName->setStringValue("Kind of Blue, Miles Davis");
             background->addSubview(row);
             return world.show(background);
         }},
    };
}

} // namespace musicviewstest
