#include "platform/ui/testsupport/UiTest.h"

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
    std::filesystem::path dir = std::filesystem::current_path() / "ui-test-output";
    std::filesystem::create_directories(dir);
    return (dir / fileName).string();
}

} // namespace ui::test
