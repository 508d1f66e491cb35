/*
 * Passes the gallery program's path and the state names from the panel's test support to the
 * shared gallery check, or skips when the build defines no path.
 */
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EqualizerPanelGalleryProgramTest, TheGalleryWritesEveryState) {
#ifndef ORVO_EQPANELS_GALLERY
    GTEST_SKIP() << "the equalizer panel's gallery program is not part of this build";
#else
    ui::test::expectGalleryDrawsEveryLook(ORVO_EQPANELS_GALLERY,
                                          ui::test::lookNames(eqpanelstest::equalizerPanelStates()));
#endif
}

} // namespace
