/*
 * Runs the gallery program the build names in a macro and expects a drawing for each name from
 * settingsLooks(); without that macro the test is skipped.
 */
#include "app/settingspanels/tools/SettingsPanelsLooks.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SettingsPanelsGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_SETTINGSPANELS_GALLERY
    GTEST_SKIP() << "the settings pages' gallery program is not part of this build";
#else
    ui::test::expectGalleryDrawsEveryLook(ORVO_SETTINGSPANELS_GALLERY,
                                          ui::test::lookNames(settingspanelstest::settingsLooks()));
#endif
}

} // namespace
