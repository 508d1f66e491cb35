#include "platform/ui/testsupport/GalleryRun.h"

#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace ui::test {

void expectGalleryDrawsEveryLook(const std::string& program, const std::vector<std::string>& looks) {
    // A folder of this run's own: the test program may run as an account that cannot write into the build folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("orvo-" + std::filesystem::path(program).filename().string() + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fnd::Process::Options options;
    options.arguments = {program, folder.string()};
    options.timeout = 240.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_FALSE(looks.empty());
    for (const std::string& name : looks) {
        // A picture of a few hundred bytes is a blank one.
        const std::filesystem::path png = folder / (name + ".png");
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 200u) << png;
    }
    std::filesystem::remove_all(folder);
}

} // namespace ui::test
