/*
 * Runs the gallery program named by the build and checks that it draws each look in the shared
 * list; without that program the test is skipped.
 */
#include "app/volumepanel/tools/VolumePanelLooks.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VolumePanelGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_VOLUMEPANEL_GALLERY
    GTEST_SKIP() << "the volume column' gallery program is not part of this build";
#else
    ui::test::expectGalleryDrawsEveryLook(ORVO_VOLUMEPANEL_GALLERY,
                                          ui::test::lookNames(volumepaneltest::volumePanelLooks()));
#endif
}

} // namespace
