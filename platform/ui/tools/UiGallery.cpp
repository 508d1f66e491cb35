// Draws the open panel in its states to PNG files, for a person to look at.
// Usage: orvo_ui_gallery <folder>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/OpenPanelWindow.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

// A home whose music folder holds an album, loose songs, a picture and a hidden file.
void fillHome(const fnd::test::TemporaryHome& home) {
    // The folder has to exist before the stream opens, as ofstream creates files but no folders.
    // The entry written here makes Music the home's XDG music folder.
    std::filesystem::create_directories(home.configHome());
    std::ofstream(home.configHome() + "/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
    // Contents are a single byte because isSong judges by extension alone; nothing here is ever
    // played. Parent folders are made per file, which also creates the album folders.
    for (const char* file : {"Music/Blue Train.flac", "Music/Giant Steps.mp3", "Music/So What.ogg", "Music/cover.jpg",
                             "Music/.hidden.mp3", "Music/Kind of Blue/Freddie Freeloader.m4a",
                             "Music/Live at the Half Note/Unit 7.wav", "Documents/letter.txt"}) {
        std::filesystem::create_directories(std::filesystem::path(home.file(file)).parent_path());
        std::ofstream(home.file(file)) << "x";
    }
}

bool isSong(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension == ".flac" || extension == ".mp3" || extension == ".ogg" || extension == ".m4a" ||
           extension == ".wav";
}

// One picture to draw: the PNG's name, what the panel lets the user choose, the folder it opens
// on, and an optional step run on the open panel before it is drawn.
struct State {
    const char* file;
    bool folders;
    bool multiple;
    std::string directory;
    std::function<void(ui::OpenPanelWindow&)> arrange;
};

bool render(const std::filesystem::path& folder, const State& state) {
    ui::OpenPanelWindow::Options options;
    options.title = "Add Music";
    options.prompt = "Add";
    options.allowsMultipleSelection = state.multiple;
    options.canChooseDirectories = state.folders;
    const bool folders = state.folders;
    // Captures a copy of the flag, so the function stored in the options does not depend on state.
    // Folders follow the flag; files must be songs.
    options.canChoose = [folders](const std::string& path) {
        return fnd::FileSystem::isDirectory(path) ? folders : isSong(path);
    };
    options.directory = state.directory;
    ui::OpenPanelWindow panel(options, [](auto) {});
    panel.window().makeKeyAndOrderFront();
    if (state.arrange) {
        state.arrange(panel);
    }
    // Draws what arrange changed, such as a new selection, before the window is saved.
    panel.window().displayIfNeeded();
    const std::string path = (folder / state.file).string();
    const bool written = panel.window().writePNG(path).ok();
    panel.window().orderOut();
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    fnd::test::TemporaryHome home{"orvo-ui-gallery"};
    fillHome(home);
    // Set before any panel is made, with a headless server so that no real display is needed.
    ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    const std::string music = home.file("Music");
    // "Gone" is never created by fillHome, which is how the last state gets a folder that cannot
    // be read.
    const State states[] = {
        {"open-panel-music-folder.png", true, true, music, nullptr},
        {"open-panel-files-and-folders-chosen.png", true, true, music,
         [](ui::OpenPanelWindow& panel) {
             panel.table().selectRowIndexes(ui::IndexSet{0, 3}, false);
         }},
        {"open-panel-files-only.png", false, false, music,
         [](ui::OpenPanelWindow& panel) { panel.table().selectRowIndexes(ui::IndexSet{2}, false); }},
        {"open-panel-home.png", true, true, home.path(), nullptr},
        {"open-panel-unreadable-folder.png", true, true, home.file("Gone"), nullptr},
    };
    int failed = 0;
    // A failed picture does not stop the others; any failure makes the exit code 1, while wrong
    // usage gives 2.
    for (const State& state : states) {
        if (!render(folder, state)) {
            std::fprintf(stderr, "could not write %s\n", state.file);
            ++failed;
        }
    }
    ui::Application::setShared(nullptr);
    return failed == 0 ? 0 : 1;
}
