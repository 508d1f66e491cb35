#include "app/statusmenu/tools/StatusMenuLooks.h"

#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

TEST(StatusMenuGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_STATUSMENU_GALLERY
    GTEST_SKIP() << "the status menu's gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-statusmenu-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_STATUSMENU_GALLERY, folder.string()};
    options.timeout = 120.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    for (const statusmenutest::StatusMenuLook& look : statusmenutest::statusMenuLooks()) {
        const std::filesystem::path png = folder / (look.name + ".png");
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

} // namespace
