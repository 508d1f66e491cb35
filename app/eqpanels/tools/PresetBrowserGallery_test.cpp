#include "app/eqpanels/testsupport/ProfileWindowsWorld.h"

#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(PresetBrowserGalleryProgramTest, TheGalleryWritesEveryState) {
#ifndef ORVO_PRESET_BROWSER_GALLERY
    GTEST_SKIP() << "the preset browser's gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-preset-browser-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_PRESET_BROWSER_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    std::vector<std::string> states = {
        "list-all",           "list-my",           "list-favourites",       "list-edit",
        "list-export-marked", "list-export-empty", "list-import-row",       "import-alert",
        "panel-list-all",     "panel-list-my",     "panel-list-favourites", "panel-list-edit"};
    for (const eqpanelstest::ProfileWindowsState& state : eqpanelstest::profileWindowsStates()) {
        states.push_back(state.name);
    }
    for (const std::string& state : states) {
        const std::filesystem::path png = folder / (state + ".png");
        EXPECT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

} // namespace
