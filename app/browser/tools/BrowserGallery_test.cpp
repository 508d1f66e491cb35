#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(BrowserGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_BROWSER_GALLERY
    GTEST_SKIP() << "the browser's gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-browser-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_BROWSER_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const char* name : {"RootRowStates",
                             "RootRowSelectedFocused",
                             "RootRowDropTarget",
                             "Placeholder",
                             "NetworkError",
                             "Progress",
                             "SongListHeaderEmpty",
                             "SongListHeaderPlaylist",
                             "SongListHeaderSmartList",
                             "SortMenuOpen",
                             "SongRowsPlaying",
                             "SongRowsPaused",
                             "SongMenuSingleSelection",
                             "SongMenuMultipleSelection",
                             "BrowserRadioSignedIn",
                             "BrowserRadioSignedOut",
                             "BrowserRadioExploreOpen",
                             "RadioColumnCountries",
                             "RadioColumnTags",
                             "StationRows",
                             "MusicLibraryAlbums"}) {
        const std::filesystem::path png = folder / (std::string(name) + ".png");
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

} // namespace
