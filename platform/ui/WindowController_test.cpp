/*
 * Checks when WindowController runs its load hooks, using a subclass that logs them in order. The
 * cases cover a first load, a reload after the window was let go, and a window supplied from
 * outside.
 */
#include "platform/ui/WindowController.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

class CountingController : public WindowController {
public:
    void windowWillLoad() override { log.push_back("will"); }
    void loadWindow() override {
        // Logged before the base call, which builds the plain window because no nib name is given.
        log.push_back("load");
        WindowController::loadWindow();
    }
    void windowDidLoad() override { log.push_back("did"); }
    std::vector<std::string> log;
};

using WindowControllerTest = test::UiTest;

TEST_F(WindowControllerTest, AWindowIsLoadedOnceAndAnewAfterItWasLetGo) {
    auto controller = std::make_shared<CountingController>();
    EXPECT_FALSE(controller->isWindowLoaded());
    const std::shared_ptr<Window> first = controller->window();
    ASSERT_TRUE(first);
    // A repeated request must leave the log at three entries.
    controller->window();
    EXPECT_EQ(controller->log, (std::vector<std::string>{"will", "load", "did"}));

    controller->setWindow(nullptr);
    EXPECT_FALSE(controller->isWindowLoaded());
    const std::shared_ptr<Window> second = controller->window();
    ASSERT_TRUE(second);
    // Holding first keeps the old window alive, so the new one cannot reuse its address and
    // compare equal by chance.
    EXPECT_NE(second, first);
    EXPECT_EQ(controller->log, (std::vector<std::string>{"will", "load", "did", "will", "load", "did"}));
}

TEST_F(WindowControllerTest, AWindowSetInPlaceIsKeptAndOnlyFinishesLoading) {
    auto controller = std::make_shared<CountingController>();
    auto given = std::make_shared<Window>(Rect(0, 0, 100, 100), Window::kTitled);
    controller->setWindow(given);
    EXPECT_EQ(controller->window(), given);
    // With window_ already set, windowWillLoad and loadWindow are skipped, but windowDidLoad still
    // runs.
    EXPECT_EQ(controller->log, (std::vector<std::string>{"did"}));
    // Replacing a loaded window with another does not load it again.
    auto other = std::make_shared<Window>(Rect(0, 0, 100, 100), Window::kTitled);
    controller->setWindow(other);
    EXPECT_EQ(controller->window(), other);
    EXPECT_EQ(controller->log, (std::vector<std::string>{"did"}));
}

} // namespace
} // namespace ui
