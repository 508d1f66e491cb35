/*
 * Runs the program named by ORVO_UI_GALLERY as a child process and checks that it left a picture
 * of more than 1000 bytes for each listed state of the open panel.
 */
#include "platform/foundation/Process.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(OpenPanelGalleryTest, TheGalleryDrawsEveryStateOfTheOpenPanel) {
    std::filesystem::path folder = ui::test::UiTest::outputPath("open-panel-gallery");
    // Pictures left by an earlier run would satisfy the checks below even if the program drew
    // nothing this time.
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_UI_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const char* state : {"open-panel-music-folder.png", "open-panel-files-and-folders-chosen.png",
                              "open-panel-files-only.png", "open-panel-home.png", "open-panel-unreadable-folder.png"}) {
        std::filesystem::path png = folder / state;
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
    }
}

} // namespace
