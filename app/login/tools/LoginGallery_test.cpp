#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(LoginGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_LOGIN_GALLERY
    GTEST_SKIP() << "the login gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-login-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_LOGIN_GALLERY, folder.string()};
    options.timeout = 240.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const char* name : {"CodeFieldEmpty", "CodeFieldPartlyTyped", "CodeFieldComplete", "EmailCodeAddress",
                             "EmailCodeEntry", "EmailCodeWrongEntry", "EmailCodeLimitReached", "LogoutConfirm",
                             "LogoutProgress", "LogoutDone", "LogoutError", "ForcedLogoutProgress", "ForcedLogoutDone",
                             "AlertUserBlocked", "AlertInvalidSession", "AlertDeviceRemoved"}) {
        const std::filesystem::path png = folder / (std::string(name) + ".png");
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

} // namespace
