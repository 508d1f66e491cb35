/*
 * Checks the screen that can end the install flow, from its look to the effect of its button. The
 * test makes the screen through the install storyboard, so the scene's registration is covered
 * too, and puts it in a window before pressing the button. It then reads the shared user defaults
 * and the requests noted by a recording owner.
 */
#include "app/devicespanels/OVInstallSuccessController.h"

#include "app/controls/OVSmallStrokeButton.h"
#include "app/devicespanels/OVInstallSuccessControllerDelegate.h"
#include "app/devicespanels/OVInstallWindowController.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using devicespanelstest::DevicesPanelsWorld;

// Logs the requests in the order they arrive, so the test can check the sequence and not just that
// both came.
class RecordingOwner : public OVInstallSuccessControllerDelegate {
public:
    void fadeOutInstallWindow() override { calls.push_back("fade"); }
    void closeInstallWindow() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

TEST(InstallSuccessControllerTest, StartOrvoingRecordsTheOnboardingFlagsThenFadesAndCloses) {
    DevicesPanelsWorld world;
    auto screen = std::dynamic_pointer_cast<OVInstallSuccessController>(
        ui::Storyboard::storyboardWithName(OVInstallWindowController::kStoryboardName)
            ->instantiateControllerWithIdentifier(OVInstallSuccessController::kSceneIdentifier));
    ASSERT_NE(screen, nullptr);
    RecordingOwner owner;
    screen->setDelegate(&owner);
    auto window = std::make_shared<ui::Window>(
        ui::Rect{0, 0, OVInstallSuccessController::kWidth, OVInstallSuccessController::kHeight},
        ui::Window::kTitled | ui::Window::kClosable | ui::Window::kMiniaturizable);
    window->setContentViewController(screen);
    window->makeKeyAndOrderFront();

    // The headline in capitals, on the background that stays.
    const std::string headline = screen->congratulationsLabel->stringValue();
    // Without this check an empty headline would pass, because the loop below would have no
    // character to test.
    EXPECT_FALSE(headline.empty());
    for (char c : headline) {
        EXPECT_FALSE(c >= 'a' && c <= 'z') << headline;
    }
    EXPECT_EQ(window->backgroundColor(), OVInstallWindowStyle::kWindowBackground);
    EXPECT_EQ(screen->installationMessageLabel->stringValue(),
              OVInstallWindowStyle::localized("You have successfully installed Orvo 3D!"));

    world.click(*screen->startOrvoingButton);
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults->boolForKey(OVInstallSuccessController::kInstallationSuccessScreenShownKey));
    EXPECT_TRUE(defaults->boolForKey(OVInstallSuccessController::kOnboardingShownKey));
    // A missing key would read as false as well, so this first proves that a value was really
    // stored.
    ASSERT_FALSE(defaults->object(OVInstallSuccessController::kOnboardingVideoShownKey).isNull());
    EXPECT_FALSE(defaults->boolForKey(OVInstallSuccessController::kOnboardingVideoShownKey));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"fade", "close"}));
    for (auto kind : {ui::Window::ButtonKind::Close, ui::Window::ButtonKind::Miniaturize}) {
        // A window may have no button of this kind, and then there is nothing to check.
        if (ui::View* button = window->standardWindowButton(kind)) {
            EXPECT_TRUE(button->isHidden());
        }
    }
    // The delegate is taken away first, and the window is ordered out rather than closed, because
    // closing would bring up the question about quitting.
    window->setDelegate(nullptr);
    window->orderOut();
}

} // namespace
