/*
 * Hands the gallery program, whose path the build supplies as a macro, to a shared check together
 * with the look names, or skips when the macro is undefined.
 */
#include "app/volumeviews/tools/VolumeViewsLooks.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VolumeViewsGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_VOLUMEVIEWS_GALLERY
    GTEST_SKIP() << "the volume views' gallery program is not part of this build";
#else
    ui::test::expectGalleryDrawsEveryLook(ORVO_VOLUMEVIEWS_GALLERY,
                                          ui::test::lookNames(volumeviewstest::volumeViewsLooks()));
#endif
}

} // namespace
