#include "app/statusmenu/tools/StatusMenuLooks.h"

#include "app/controls/OVOutputDeviceCellView.h"

#include "platform/foundation/Process.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

namespace {

TEST(StatusMenuGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_STATUSMENU_GALLERY
    GTEST_SKIP() << "the status menu's gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-statusmenu-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_STATUSMENU_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const statusmenutest::StatusMenuLook& look : statusmenutest::statusMenuLooks()) {
        const std::filesystem::path png = folder / (look.name + ".png");
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

// The looks follow one another in one process, each in a world of fresh devices: every look whose collapsed device
// row shows names the world's own output there, not the first world's.
TEST(StatusMenuGalleryLooksTest, EveryLooksDeviceRowNamesItsWorldsOutput) {
    const std::set<std::string> withoutDeviceRow = {"OutputDevices", "AppVolumeMenu", "AppVolumePopOver"};
    for (const statusmenutest::StatusMenuLook& look : statusmenutest::statusMenuLooks()) {
        if (withoutDeviceRow.count(look.name) != 0) {
            continue;
        }
        SCOPED_TRACE(look.name);
        statusmenutest::StatusMenuLooksWorld looks;
        ASSERT_TRUE(look.show(looks));
        auto* row = dynamic_cast<OVOutputDeviceCellView*>(looks.world.cell(looks.world.view->outputDeviceRowIndex()));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->activeDeviceButton->attributedTitle().string(), "Internal Speakers");
    }
}

} // namespace
