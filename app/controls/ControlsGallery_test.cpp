/*
 * Runs the controls gallery as a separate process into an emptied folder, then judges it by what
 * it leaves there: eight sheets of a plausible size and a contrast report that must exist and be
 * empty.
 */
#include "platform/foundation/Process.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(ControlsGalleryTest, TheGalleryRendersEverySheet) {
    std::filesystem::path folder = ui::test::UiTest::outputPath("controls-gallery");
    // Without this, sheets left by an earlier run could pass for this run's output.
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_CONTROLS_GALLERY, folder.string()};
    options.timeout = 60.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const char* sheet :
         {"backgrounds.png", "borders-and-lines.png", "popovers.png", "fields-and-scrollers.png",
          "sliders-and-meters.png", "knobs.png", "buttons-and-switches.png", "lists-and-panels.png"}) {
        std::filesystem::path png = folder / sheet;
        // Asserted first because file_size throws on a missing file.
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::file_size(png), 1000u) << png;
    }
    std::ifstream report(folder / "contrast.txt");
    ASSERT_TRUE(report) << "the gallery reports the contrast of its texts";
    std::stringstream unreadable;
    // Inserting an empty file sets the stream's failbit, but str() still gives the empty text
    // compared below.
    unreadable << report.rdbuf();
    EXPECT_EQ(unreadable.str(), "") << "texts under 4.5:1 against their background";
}

} // namespace
