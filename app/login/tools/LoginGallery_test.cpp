/*
 * Runs the gallery program through the shared gallery check with a list of sixteen look names,
 * when the build defines where the program is.
 */
#include "platform/ui/testsupport/GalleryRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoginGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_LOGIN_GALLERY
    GTEST_SKIP() << "the login gallery program is not part of this build";
#else
    // These names match the ones the gallery passes to save; rename both together.
    ui::test::expectGalleryDrawsEveryLook(
        ORVO_LOGIN_GALLERY,
        {"CodeFieldEmpty", "CodeFieldPartlyTyped", "CodeFieldComplete", "EmailCodeAddress", "EmailCodeEntry",
         "EmailCodeWrongEntry", "EmailCodeLimitReached", "LogoutConfirm", "LogoutProgress", "LogoutDone", "LogoutError",
         "ForcedLogoutProgress", "ForcedLogoutDone", "AlertUserBlocked", "AlertInvalidSession", "AlertDeviceRemoved"});
#endif
}

} // namespace
