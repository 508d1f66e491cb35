#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// The gallery program draws every look and writes each as a PNG; a look that could not be drawn fails the program.
TEST(RemoteGalleryProgramTest, TheGalleryWritesEveryLook) {
#ifndef ORVO_REMOTE_GALLERY
    GTEST_SKIP() << "the hotkeys' gallery program is not part of this build";
#else
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvo-remote-gallery-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {ORVO_REMOTE_GALLERY, folder.string()};
    options.timeout = 240.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    const char* looks[] = {
        "hotkey-tab-on",          "hotkey-tab-off",
        "hotkey-tab-any-key",     "hotkey-tab-recording",
        "feedback-boost-minimum", "feedback-boost-4.5",
        "feedback-equalizer-off", "feedback-3d-on",
        "feedback-effects-off",   "feedback-system-volume-muted",
        "feedback-player-change", "feedback-player-8",
        "touchbar-main-on",       "touchbar-main-off",
        "remote-tab-empty",       "remote-tab-paired",
        "remote-tab-editing",     "remote-tab-connected",
        "remote-tutorial",        "remote-invite-alert",
    };
    for (const char* look : looks) {
        const std::filesystem::path png = folder / (std::string(look) + ".png");
        EXPECT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
#endif
}

} // namespace
