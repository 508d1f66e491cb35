#include "platform/ui/testsupport/UiTest.h"

#include <unistd.h>

#include <filesystem>

namespace ui::test {

void UiTest::SetUp() {
    auto server = std::make_unique<HeadlessWindowServer>();
    headless_ = server.get();
    app_ = std::make_shared<Application>(std::move(server));
    Application::setShared(app_);
}

void UiTest::TearDown() {
    Application::setShared(nullptr);
    app_.reset();
}

std::string UiTest::outputPath(const std::string& fileName) {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::current_path() / "ui-test-output";
    std::filesystem::create_directories(dir, error);
    if (error || access(dir.c_str(), W_OK) != 0) {
        // A test program that runs as the desktop tests' account may not write into a build folder made by root.
        dir = std::filesystem::temp_directory_path() / "orvo-ui-test-output";
        std::filesystem::create_directories(dir);
    }
    return (dir / fileName).string();
}

} // namespace ui::test
