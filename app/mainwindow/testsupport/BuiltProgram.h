#pragma once

#include "app/mainwindow/OVRouter.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace mainwindowtest {

// The orvo3d built beside the test program.
inline std::filesystem::path builtProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvo3d";
}

// The built program's bundle placed in `folder`, so a test can put its own deployment file beside it: folders
// linked, files copied (the bundle reads its own files without following a link). Empty when it worked, else why.
inline std::string placeBuiltBundle(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path built = builtProgram().parent_path().parent_path() / "share/orvo3d";
    if (!fs::is_directory(built)) {
        return "the program's bundle is not built: " + built.string();
    }
    std::error_code error;
    fs::create_directories(folder, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
        const fs::path place = fs::path(folder) / entry.path().filename();
        if (entry.is_directory()) {
            fs::create_directory_symlink(entry.path(), place, error);
        } else {
            fs::copy_file(entry.path(), place, error);
        }
        if (error) {
            return entry.path().string() + ": " + error.message();
        }
    }
    return {};
}

// The built program in `home` with the given window server: nothing outside the home is reached (its sound server
// address names a socket that does not exist).
inline fnd::Process::Options programOptions(const fnd::test::TemporaryHome& home, const std::string& windowServer) {
    std::filesystem::create_directories(home.file("runtime"));
    std::filesystem::permissions(home.file("runtime"), std::filesystem::perms::owner_all);
    fnd::Process::Options options;
    options.arguments = {builtProgram().string()};
    options.environment = {
        {"HOME", home.path()},
        {"XDG_CONFIG_HOME", home.configHome()},
        {"XDG_DATA_HOME", home.dataHome()},
        {"XDG_CACHE_HOME", home.cacheHome()},
        {"XDG_STATE_HOME", home.file("state")},
        {"XDG_RUNTIME_DIR", home.file("runtime")},
        {"PULSE_SERVER", "unix:" + home.file("runtime/no-sound-server")},
        {"ORVO_WINDOW_SERVER", windowServer},
    };
    return options;
}

// The keep-on-Dock question counts as answered, so nothing asks it over the window under test; `extraEntries` are
// further stored choices (plist entries).
inline void writeDockQuestionAnswered(const fnd::test::TemporaryHome& home, const std::string& extraEntries = {}) {
    const std::filesystem::path folder = std::filesystem::path(home.configHome()) / ORVO_APPLICATION_NAME;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist"));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict><key>"
        << OVRouter::kDockAlertHandler << "</key><false/><key>" << OVRouter::kVisibilityOfDock
        << "</key><false/>" << extraEntries << "</dict></plist>\n";
}

} // namespace mainwindowtest
