#include "app/statusmenu/tools/StatusMenuLooks.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include "app/controls/OVOutputDeviceCellView.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(StatusMenuGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_STATUSMENU_GALLERY
    GTEST_SKIP() << "the status menu's gallery program is not part of this build";
#else
    ui::test::expectGalleryDrawsEveryLook(ORVO_STATUSMENU_GALLERY,
                                          ui::test::lookNames(statusmenutest::statusMenuLooks()));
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
