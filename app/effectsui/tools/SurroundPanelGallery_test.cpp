/*
 * Runs the surround gallery program and expects a picture for each look, or skips when the build
 * names no program to run.
 */
#include "app/effectsui/testsupport/SurroundPanelStates.h"
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SurroundPanelGalleryProgramTest, TheGalleryWritesEveryState) {
#ifndef ORVO_SURROUNDPANEL_GALLERY
    GTEST_SKIP() << "the 3D surround panel's gallery program is not part of this build";
#else
    std::vector<std::string> looks = ui::test::lookNames(effectsuitest::surroundPanelStates());
    // The program writes these outside its loop over the states, so a picture added there is
    // checked only if named here.
    looks.insert(looks.end(), {"full-bass-enabled", "full-bass-disabled", "rings-300", "callout",
                               "surround-extension-popover", "surround-type-switch-notice"});
    ui::test::expectGalleryDrawsEveryLook(ORVO_SURROUNDPANEL_GALLERY, looks);
#endif
}

} // namespace
