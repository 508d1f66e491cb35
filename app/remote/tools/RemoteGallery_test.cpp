/*
 * Runs the gallery program through a shared helper and checks it against a fixed list of look
 * names. Whether the real check or a skip is compiled depends on ORVO_REMOTE_GALLERY being defined
 * by the build.
 */
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The gallery program draws every look and writes each as a PNG; a look that could not be drawn fails the program.
TEST(RemoteGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_REMOTE_GALLERY
    // A skip shows up in the test report, whereas an empty body would count as a pass.
    GTEST_SKIP() << "the hotkeys' gallery program is not part of this build";
#else
    // The names are matched as plain strings, so a look renamed or added in the program needs the
    // same edit here.
    ui::test::expectGalleryDrawsEveryLook(ORVO_REMOTE_GALLERY,
                                          {"hotkey-tab-on",          "hotkey-tab-off",
                                           "hotkey-tab-any-key",     "hotkey-tab-recording",
                                           "feedback-boost-minimum", "feedback-boost-4.5",
                                           "feedback-equalizer-off", "feedback-3d-on",
                                           "feedback-effects-off",   "feedback-system-volume-muted",
                                           "feedback-player-change", "feedback-player-8",
                                           "touchbar-main-on",       "touchbar-main-off",
                                           "remote-tab-empty",       "remote-tab-paired",
                                           "remote-tab-editing",     "remote-tab-connected",
                                           "remote-tutorial",        "remote-invite-alert"});
#endif
}

} // namespace
