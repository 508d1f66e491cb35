#pragma once

#include "platform/foundation/ManualClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui::test {

// A fresh application on the headless window server for each test, with a manual clock, so windows, events and
// display cycles are deterministic.
class UiTest : public ::testing::Test {
public:
    // A path under the build folder where a test may leave a PNG for a person to look at; under the temporary files'
    // folder ("orvo-ui-test-output") when the build folder may not be written.
    static std::string outputPath(const std::string& fileName);

protected:
    void SetUp() override;
    void TearDown() override;

    HeadlessWindowServer& headless() { return *headless_; }
    Application& app() { return *app_; }

    fnd::ScopedManualClock clock_;
    std::shared_ptr<Application> app_;
    HeadlessWindowServer* headless_ = nullptr;
};

} // namespace ui::test
