#include "platform/ui/Nib.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testsupport/UiTest.h"

namespace ui {
namespace {

class NibTest : public test::UiTest {};

TEST_F(NibTest, NibsAndTheClassRegistryBuildByName) {
    Nib::registerNib("TestStatusView", [](ActionTarget& owner) {
        auto* controller = dynamic_cast<ViewController*>(&owner);
        if (!controller) {
            return false;
        }
        controller->setView(std::make_shared<View>(Rect(0, 0, 352, 300)));
        return true;
    });
    ClassRegistry::registerClass("TestStatusController",
                                 [] { return std::make_shared<ViewController>("TestStatusView"); });
    auto controller = ClassRegistry::make<ViewController>("TestStatusController");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->view()->frame().width(), 352);
    EXPECT_FALSE(ClassRegistry::make("Unknown"));

    fnd::LogCapture log;
    Button notAController;
    EXPECT_FALSE(Nib::loadNibNamed("TestStatusView", notAController));
    EXPECT_TRUE(log.contains("could not be built"));
    Nib::unregisterNib("TestStatusView");
}

} // namespace
} // namespace ui
