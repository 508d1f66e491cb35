// The library browser of the built program, used as a person uses it, on a private sound server, an X display with
// a window manager and a session bus of the test's own. The home's music folder (~/Music) holds three tones made at
// test time, A 1 kHz, B 1.5 kHz and C 2 kHz, and the user's library is empty; every profile is reduced to the
// booster, and the browser was left open ("BrowserState"). "All Songs" lists the three songs; a double click on B's
// row brings 1.5 kHz out on the user's sink at the booster's gain, Return on C's row 2 kHz. From an empty library the
// header's "Songs" opens the picker, where the music folder is chosen in the place bar and the three files are
// selected and added; Ctrl+N in the source outline makes a playlist, named as typed, that a coordinator of the test
// finds in the store after the quit.
// Screenshots of the window and the picker are left with the test's output.

#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicListHeader.h"
#include "app/director/testsupport/MusicPlayerOnDesktop.h"
#include "app/mainwindow/OVRouter.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace directortest;

// The songs as files in ~/Music ("A.wav" …): no tags, so each file's name is its title, and the name order is A, B,
// C. None is in the store when the program starts.
const MusicSong kSongA{"A", "A.wav", 1000};
const MusicSong kSongB{"B", "B.wav", 1500};
const MusicSong kSongC{"C", "C.wav", 2000};

constexpr const char* kPlaylistName = "Road Trip";

// The picker (our own drawn open panel): 640 × 420, a place bar 150 wide whose buttons (28 high, 6 apart) start 12
// below the top, Home first and the music folder second; the folder's table starts 38 below the top, beside the
// place bar, in rows of 22; the prompt's button ("Add") 96 × 28 in the bottom-right corner, 12 in from both edges.
constexpr int kPickerMusicPlaceX = 75;
constexpr int kPickerMusicPlaceY = 12 + 28 + 6 + 14;
constexpr int kPickerRowX = 150 + 120;
constexpr int kPickerTableTop = 38;
constexpr int kPickerRowHeight = 22;
constexpr int kPickerConfirmFromRight = 12 + 48;
constexpr int kPickerConfirmFromBottom = 12 + 14;

class BrowserEndToEnd : public MusicPlayerOnDesktopTest {
protected:
    // Starts the program with the browser open, the songs' files in the music folder and the session bus of the
    // test; `imported` are in the user's library already. Skips or fails as startWithQueue does.
    void start(const std::vector<MusicSong>& imported) {
        if (!bus_.start()) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << "dbus-daemon could not start a session bus";
            }
            GTEST_SKIP() << "dbus-daemon is not installed: the browser's end-to-end test skipped";
        }
        // With a window manager, as users have: the picker is a window of its own, and without a manager the
        // keyboard would stay nowhere once it closed.
        windowManager_ = XvfbDisplay::WindowManager::Openbox;
        extraDefaults_ = std::string("<key>") + OVRouter::kBrowserState + "</key><true/>";
        extraEnvironment_ = {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()};
        startWithQueue(imported, SavedMusicQueue{});
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        ASSERT_TRUE(writeSongFiles(*server_, {kSongA, kSongB, kSongC})) << "the songs' files could not be written";
        ASSERT_TRUE(browserShows()) << "the browser never showed under the player\n" << logs();
    }

    // ---- Where things are in the main window (its own coordinates, top-left origin). The browser takes the top of
    // the player's container, which the router grows up to the title bar; the source outline takes its left 216
    // points, the song list the rest: the header (96 high) over rows of 70.
    int browserTop() const { return static_cast<int>(OVRouter::kTitleBarHeight); }
    int songListLeft() const { return static_cast<int>(OVMusicBrowserController::kRootColumnWidth); }
    // The header's Songs button: 80 wide and 24 high, 12 above the header's bottom; its right end is pinned to the
    // sort pop-up's left (the pop-up 120 wide, 20 in from the right), over the pop-up's place while an empty list
    // hides it.
    std::pair<int, int> addSongsButton() const {
        const int fromRight = 20 + 120 + static_cast<int>(OVMusicListHeader::kAddSongsTrailingHidden) + 40;
        return {windowSize().first - fromRight, browserTop() + static_cast<int>(OVMusicListHeader::kHeight) - 12 - 12};
    }
    // A point of a song row where a click selects it (its title, away from the artwork's play button).
    std::pair<int, int> songRow(int row) const {
        const int rowHeight = static_cast<int>(OVMusicListColumn::kRowHeight);
        return {songListLeft() + 220,
                browserTop() + static_cast<int>(OVMusicListHeader::kHeight) + row * rowHeight + rowHeight / 2};
    }
    // The "All Songs" row of the source outline: below the outline's top bar (40) and the section's header row (48),
    // the first of rows of 30.
    std::pair<int, int> allSongsRow() const { return {100, browserTop() + 40 + 48 + 15}; }

    // Whether the browser is on screen: the source outline's panel colour at its left edge.
    bool browserShows() {
        return XvfbDisplay::waitFor([&] {
            locateWindow();
            return colourNear(pixel(8, browserTop() + 8), OVMusicBrowserController::kPanelColor);
        });
    }

    static bool colourNear(uint32_t rgb, const ui::Color& colour) {
        const auto channel = [](uint32_t value, int shift) { return static_cast<int>((value >> shift) & 0xFF); };
        const auto near = [](int value, double wanted) { return std::abs(value - wanted * 255) <= 3; };
        return near(channel(rgb, 16), colour.redComponent()) && near(channel(rgb, 8), colour.greenComponent()) &&
               near(channel(rgb, 0), colour.blueComponent());
    }

    // How many song rows show a title: light text on a row's title line, counted from the top until a row has none.
    int shownSongRows() {
        locateWindow();
        int rows = 0;
        for (; rows < 6; ++rows) {
            const auto [x, y] = songRow(rows);
            const std::vector<uint32_t> band =
                display_->pixelsIn(origin_.x + songListLeft(), origin_.y + y - 20, 400, 20);
            const bool lit = std::any_of(band.begin(), band.end(), [](uint32_t rgb) {
                return ((rgb >> 16) & 0xFF) > 0xC0 && ((rgb >> 8) & 0xFF) > 0xC0 && (rgb & 0xFF) > 0xC0;
            });
            if (!lit) {
                break;
            }
        }
        return rows;
    }

    // The program's window other than the main window, once one shows and holds still; empty when none does.
    std::string pickerWindow() {
        std::string picker;
        std::optional<WindowFrame> before;
        XvfbDisplay::waitFor([&] {
            for (const std::string& window : programWindows()) {
                if (window != window_) {
                    const std::optional<WindowFrame> frame = frameOf(*display_, window);
                    const bool still = frame && before && *frame == *before;
                    before = frame;
                    if (still) {
                        picker = window;
                    }
                    return still;
                }
            }
            return false;
        });
        return picker;
    }

    void clickIn(const std::string& window, int x, int y, const std::vector<std::string>& modifiers = {}) {
        std::vector<std::string> command{"xdotool", "mousemove", "--sync", "--window", window,
                                         std::to_string(x), std::to_string(y)};
        for (const std::string& key : modifiers) {
            command.insert(command.end(), {"keydown", key});
        }
        command.insert(command.end(), {"click", "1"});
        for (const std::string& key : modifiers) {
            command.insert(command.end(), {"keyup", key});
        }
        display_->run(command);
    }

    // The two presses go out close together: on a loaded machine a longer pause between them, as the display
    // server times it, may already pass the double-click interval.
    void doubleClick(int x, int y) {
        display_->run({"xdotool", "mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y),
                       "click", "--repeat", "2", "--delay", "10", "1"});
    }

    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> command{"xdotool", "windowfocus", "--sync", window_};
        for (const std::string& name : names) {
            command.insert(command.end(), {"key", "--clearmodifiers", name});
        }
        display_->run(command);
    }

    void typeText(const std::string& text) {
        display_->run({"xdotool", "windowfocus", "--sync", window_, "type", "--delay", "40", text});
    }

    // The window's contents as a PNG in the test output folder; its corner as xwininfo tells it (xdotool's position
    // of a managed window is its frame's).
    void shot(const std::string& window, const std::string& name) {
        const std::optional<WindowFrame> frame = frameOf(*display_, window);
        const auto corner = display_->windowInfo(std::stoull(window));
        if (!frame || !corner) {
            return;
        }
        const std::string path = ui::test::UiTest::outputPath("browser-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(corner->x, corner->y, frame->width, frame->height, path))
            << "the screenshot " << path << " could not be written";
        std::cout << "screenshot: " << path << "\n";
    }

    void playAndHear(const MusicSong& song, const std::string& step) {
        StereoRecording heard;
        const bool heardIt = hearsSong(song, heard);
        if (!heardIt) {
            shot(window_, "failed-" + step);
        }
        ASSERT_TRUE(heardIt) << step << ": " << describeHeard(heard, song) << "\nstreams:\n"
                             << streamsOnSinks(*server_) << logs();
    }

    // What a coordinator of the test finds in the store the program left: the songs' and the user playlists' names.
    struct Stored {
        std::set<std::string> songs;
        std::set<std::string> playlists;
    };
    std::optional<Stored> stored() const {
        settings::test::TemporaryHome home;
        auto coordinator = OVMusicLocalStoreCoordinator::make(musicStoreFile(*server_).string());
        Stored found;
        bool read = true;
        int answers = 0;
        coordinator->fetchAllMediaItems([&](auto items, std::optional<fnd::Error> error) {
            read = read && !error;
            for (const auto& item : items.value_or(OVMusicLocalStoreCoordinator::MediaItems{})) {
                found.songs.insert(item->name());
            }
            ++answers;
        });
        coordinator->fetchUserPlaylists([&](auto playlists, std::optional<fnd::Error> error) {
            read = read && !error;
            for (const auto& playlist : playlists.value_or(OVMusicLocalStoreCoordinator::Collections{})) {
                found.playlists.insert(playlist->name());
            }
            ++answers;
        });
        fnd::test::eventually([&] { return answers == 2; });
        coordinator->dispatchQueue()->sync([] {});
        return read && answers == 2 ? std::optional<Stored>(found) : std::nullopt;
    }

    // The rows of A, B and C in "All Songs": a double click on B's row plays it; a click on C's row and Return play C.
    void playFromTheList() {
        ASSERT_TRUE(eventually([&] { return shownSongRows() == 3; }))
            << "\"All Songs\" shows " << shownSongRows() << " rows, not the three songs\n" << logs();
        shot(window_, "all-songs");
        const auto [rowBX, rowBY] = songRow(1);
        doubleClick(rowBX, rowBY);
        ASSERT_NO_FATAL_FAILURE(playAndHear(kSongB, "double click on B"));
        const auto [rowCX, rowCY] = songRow(2);
        click(rowCX, rowCY);
        keys({"Return"});
        ASSERT_NO_FATAL_FAILURE(playAndHear(kSongC, "Return on C"));
        shot(window_, "playing-c");
    }

    fnd::test::PrivateSessionBus bus_;
};

// Songs already in the library play from the song list.
TEST_F(BrowserEndToEnd, SongsOfTheLibraryPlayFromTheList) {
    ASSERT_NO_FATAL_FAILURE(start({kSongA, kSongB, kSongC}));
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(playFromTheList());
    ASSERT_NO_FATAL_FAILURE(quit());
    const std::optional<Stored> after = stored();
    ASSERT_TRUE(after) << "the store the program left cannot be read";
    EXPECT_EQ(after->songs, (std::set<std::string>{kSongA.title, kSongB.title, kSongC.title}));
}

// From an empty library: the songs come in through the header's Songs and the picker, play, and Ctrl+N makes a
// playlist that outlives the program.
TEST_F(BrowserEndToEnd, SongsAddedThroughThePickerPlayAndANewPlaylistIsKept) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    if (IsSkipped()) {
        return;
    }
    shot(window_, "opened");

    // The header's Songs: the picker, the music folder from its place bar, the three files, Add.
    const auto [addX, addY] = addSongsButton();
    click(addX, addY);
    const std::string picker = pickerWindow();
    ASSERT_FALSE(picker.empty()) << "the header's Songs opened no picker\n" << logs();
    clickIn(picker, kPickerMusicPlaceX, kPickerMusicPlaceY);
    const auto pickerRow = [](int row) { return kPickerTableTop + row * kPickerRowHeight + kPickerRowHeight / 2; };
    clickIn(picker, kPickerRowX, pickerRow(0));
    // Shift held by its own key event may reach the program after the click; a key carries its modifier itself.
    display_->run({"xdotool", "windowfocus", "--sync", picker, "key", "--clearmodifiers", "shift+Down", "key",
                   "--clearmodifiers", "shift+Down"});
    shot(picker, "picker");
    const std::optional<WindowFrame> pickerFrame = frameOf(*display_, picker);
    ASSERT_TRUE(pickerFrame) << "the picker went before Add was clicked";
    clickIn(picker, pickerFrame->width - kPickerConfirmFromRight, pickerFrame->height - kPickerConfirmFromBottom);
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !programWindows().contains(picker); }))
        << "the picker stayed open after Add\n" << logs();
    ASSERT_NO_FATAL_FAILURE(playFromTheList());

    // Ctrl+N in the source outline: a new playlist, its name edited at once; the name typed straight away and
    // Return keep it. The program reads its input on its own time: it has renamed the playlist before it is quit.
    const auto [allSongsX, allSongsY] = allSongsRow();
    click(allSongsX, allSongsY);
    keys({"ctrl+n"});
    typeText(kPlaylistName);
    keys({"Return"});
    const bool renamed = XvfbDisplay::waitFor([&] {
        return readText(log_).find(std::string("OVLocalMusicBrowser: ") + OVLocalMusicBrowser::kPlaylistRenamedLog) !=
               std::string::npos;
    });
    shot(window_, "new-playlist");
    ASSERT_TRUE(renamed) << "the typed name never reached the store\n" << logs();

    ASSERT_NO_FATAL_FAILURE(quit());
    const std::optional<Stored> after = stored();
    ASSERT_TRUE(after) << "the store the program left cannot be read";
    EXPECT_EQ(after->songs, (std::set<std::string>{kSongA.title, kSongB.title, kSongC.title}));
    EXPECT_EQ(after->playlists, std::set<std::string>{kPlaylistName});
}

} // namespace
