#include "app/effectsui/testsupport/SurroundPanelStates.h"

#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(SurroundPanelGalleryProgramTest, TheGalleryWritesEveryState) {
#ifndef ORVO_SURROUNDPANEL_GALLERY
    GTEST_SKIP() << "the 3D surround panel's gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-surroundpanel-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_SURROUNDPANEL_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    std::vector<std::string> files;
    for (const effectsuitest::SurroundPanelState& state : effectsuitest::surroundPanelStates()) {
        files.push_back(state.name + ".png");
    }
    for (const char* other : {"full-bass-enabled.png", "full-bass-disabled.png", "rings-300.png", "callout.png",
                              "surround-extension-popover.png", "surround-type-switch-notice.png"}) {
        files.push_back(other);
    }
    for (const std::string& file : files) {
        const std::filesystem::path png = folder / file;
        EXPECT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

} // namespace
