/*
 * Checks the preset gallery program against its expected looks, or skips when the build defines no
 * path to it.
 */
#include "app/eqpanels/testsupport/ProfileWindowsWorld.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PresetBrowserGalleryProgramTest, TheGalleryWritesEveryState) {
#ifndef ORVO_PRESET_BROWSER_GALLERY
    GTEST_SKIP() << "the preset browser's gallery program is not part of this build";
#else
    // These repeat the file names set in PresetBrowserGallery.cpp, so a look renamed there must
    // change here too.
    std::vector<std::string> looks = {
        "list-all",           "list-my",           "list-favourites",       "list-edit",
        "list-export-marked", "list-export-empty", "list-import-row",       "import-alert",
        "panel-list-all",     "panel-list-my",     "panel-list-favourites", "panel-list-edit"};
    // The program loops over this same list, so its names need no copy.
    for (const std::string& name : ui::test::lookNames(eqpanelstest::profileWindowsStates())) {
        looks.push_back(name);
    }
    ui::test::expectGalleryDrawsEveryLook(ORVO_PRESET_BROWSER_GALLERY, looks);
#endif
}

} // namespace
