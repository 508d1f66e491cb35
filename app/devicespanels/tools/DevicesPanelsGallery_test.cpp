/*
 * Runs the built gallery program through the shared gallery check, or skips when the build does
 * not define it.
 */
#include "app/devicespanels/testsupport/DevicesPanelsStates.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DevicesPanelsGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_DEVICESPANELS_GALLERY
    GTEST_SKIP() << "the device windows' gallery program is not part of this build";
#else
    // Expected names come from the list the gallery itself draws.
    ui::test::expectGalleryDrawsEveryLook(ORVO_DEVICESPANELS_GALLERY,
                                          ui::test::lookNames(devicespanelstest::devicesPanelsStates()));
#endif
}

} // namespace
