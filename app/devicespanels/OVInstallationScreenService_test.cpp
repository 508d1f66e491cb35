/*
 * Runs the installation-screen service through simulated launches and checks when the launch chain
 * is held and when it goes on. The first test asks screenNeeded() directly; the others launch
 * through DevicesPanelsWorld and compare launchCompletions, where 0 means held and 1 means
 * released once. Installations are played by a fake attached to the screen's own installer. Queued
 * work and animations move on only through drain() and advance(), so their order within a test
 * matters.
 */
#include "app/devicespanels/OVInstallationScreenService.h"

#include "app/alerts/OVCapturePermissionPrompt.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVAudioComponentUpgradeVC.h"
#include "app/devicespanels/OVInstallViewController.h"
#include "app/devicespanels/OVInstallWindowController.h"
#include "app/devicespanels/OVRestartViewController.h"
#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"
#include "app/devicespanels/testsupport/FakeDeviceInstaller.h"
#include "app/volume/OVBalanceMonitorService.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using devicespanelstest::DevicesPanelsWorld;
using devicespanelstest::FakeDeviceInstaller;
using Screen = OVInstallationScreenService::Screen;

class InstallationScreenServiceTest : public ::testing::Test {
protected:
    // Also false when there is no shared monitor, so expecting true checks that one exists and
    // that finish() asked it.
    static bool balanceResetAsked() {
        auto monitor = OVBalanceMonitorService::shared();
        return monitor && monitor->shouldResetBalance();
    }

    // Installs through the shown install screen and continues from the restart screen.
    void installAndContinue() {
        auto* screen = DevicesPanelsWorld::visibleController<OVInstallViewController>();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // expectations still run and may fail as well.
        ASSERT_NE(screen, nullptr);
        world.click(*screen->installButton);
        ASSERT_NE(screen->deviceInstaller(), nullptr);
        // The fake is attached before drain(), so that the queued work meets it already in place.
        auto installer = FakeDeviceInstaller::attach(*screen->deviceInstaller());
        world.drain();
        // Success is reported through the fake, and the drain that follows lets the restart screen
        // come up before it is looked for.
        installer->finish(OVDeviceInstallerState::succeeded);
        world.drain();
        auto* restart = DevicesPanelsWorld::visibleController<OVRestartViewController>();
        ASSERT_NE(restart, nullptr);
        world.click(*restart->continueButton);
        world.drain();
    }

    // googletest makes a new fixture object for every test, so each one starts with its own world.
    DevicesPanelsWorld world;
};

TEST_F(InstallationScreenServiceTest, TheInstalledDriverDecidesTheScreen) {
    struct Case {
        const char* name;
        // No version means that no driver is installed at all, and the loop then removes it.
        std::optional<std::string> version;
        std::optional<int64_t> channels;
        bool optedForStereo;
        Screen expected;
    };
    // Six channels count as multichannel and two as stereo. Version 1.2.0 with the stereo choice
    // stops at the preference check, before any version is compared; 1.1.9 has to be found not
    // preferred in spite of its six channels to reach that comparison.
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt, false, Screen::Install},
        {"preferred multichannel", "1.3.0", 6, false, Screen::None},
        {"preferred stereo", "1.2.0", 2, true, Screen::None},
        {"stereo where multichannel is wanted", "1.3.0", 2, false, Screen::Upgrade},
        {"older than the oldest that works", "1.1.9", 6, false, Screen::MandatoryUpgrade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written on every round because the setting outlasts a case: the true of "preferred
        // stereo" would otherwise carry over into the next row, which expects Upgrade for the same
        // two channels.
        fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDeviceManager::kHasOptedToDownloadStereoDriver,
                                                           c.optedForStereo);
        if (c.version) {
            world.installDriver(*c.version, c.channels);
        } else {
            world.removeDriver();
        }
        // Built with empty sources, the temporary service reads the shared device manager, and so
        // the driver just put in place.
        EXPECT_EQ(OVInstallationScreenService().screenNeeded(), c.expected);
    }
}

TEST_F(InstallationScreenServiceTest, WithTheDriverInPlaceTheChainGoesOnAtOnce) {
    world.installDriver("1.3.0", 6);
    auto service = world.launchInstallationScreen();
    EXPECT_EQ(world.launchCompletions, 1);
    EXPECT_EQ(service->installWindowController(), nullptr);
    EXPECT_TRUE(DevicesPanelsWorld::visibleWindows().empty());
    // The service returns before it touches the launch state when no screen is needed, so the
    // state is still unset.
    EXPECT_FALSE(OVAppStateRegistry::appStateRegistry().launchState().has_value());
}

TEST_F(InstallationScreenServiceTest, TheInstallScreenHoldsTheChainUntilItsWindowClosesOnce) {
    // No driver has been installed in this world, so the install screen is the one that comes up.
    auto service = world.launchInstallationScreen();
    EXPECT_EQ(world.launchCompletions, 0);
    EXPECT_EQ(OVAppStateRegistry::appStateRegistry().launchState(), OVServiceStage::eInstallScreen);
    EXPECT_EQ(ui::Application::shared().mainMenu(), world.preLaunchMenu());
    ASSERT_NE(service->installWindowController(), nullptr);
    EXPECT_EQ(service->installWindowController()->source(), OVInstallWindowController::kInstallScreenSource);
    // Held here because closing drops the controller, while the window's visibility is still
    // checked afterwards.
    const std::shared_ptr<ui::Window> window = service->installWindowController()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());

    service->closeInstallWindow();
    // The second call finds the completion already taken, which keeps the count at 1.
    service->closeInstallWindow();
    EXPECT_EQ(world.launchCompletions, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(service->installWindowController(), nullptr);
    EXPECT_TRUE(balanceResetAsked());
}

TEST_F(InstallationScreenServiceTest, TheCloseButtonLetsTheLaunchGoOnWithoutAnInstallation) {
    auto service = world.launchInstallationScreen();
    ASSERT_NE(service->installWindowController(), nullptr);
    // Goes through windowWillClose rather than closeInstallWindow(). No installation was noted, so
    // no capture question follows and no window is left.
    service->installWindowController()->window()->performClose();
    EXPECT_EQ(world.launchCompletions, 1);
    EXPECT_TRUE(DevicesPanelsWorld::visibleWindows().empty());
    EXPECT_FALSE(ui::Application::shared().hasTerminated());
}

TEST_F(InstallationScreenServiceTest, TheFadeTakesHalfASecondThenTheContentGoes) {
    auto service = world.launchInstallationScreen();
    ASSERT_NE(service->installWindowController(), nullptr);
    // Kept alive by the test, so that it can still be examined once the fade has taken it out of
    // its window.
    std::shared_ptr<ui::View> content = service->installWindowController()->window()->contentView();
    service->fadeOutInstallWindow();
    // This is 0.25 s into a fade of 0.5 s. The test asks only for a value strictly between the
    // ends, so it does not depend on the animation's curve.
    world.advance(OVInstallationScreenService::kFadeOutDuration / 2);
    EXPECT_GT(content->alphaValue(), 0.0);
    EXPECT_LT(content->alphaValue(), 1.0);
    EXPECT_NE(service->installWindowController(), nullptr);
    // Brings the total to 0.75 s, past the end of the fade, so the block that removes the view and
    // releases the window has run.
    world.advance(OVInstallationScreenService::kFadeOutDuration);
    EXPECT_DOUBLE_EQ(content->alphaValue(), 0.0);
    EXPECT_EQ(content->superview(), nullptr);
    EXPECT_EQ(service->installWindowController(), nullptr);
    // The fade alone does not end the flow.
    EXPECT_EQ(world.launchCompletions, 0);
}

TEST_F(InstallationScreenServiceTest, AnInstallationEndsInTheCaptureQuestionAndAllowGoesOn) {
    world.setPlatformVersion(26);
    auto service = world.launchInstallationScreen();
    installAndContinue();
    EXPECT_EQ(service->installWindowController(), nullptr);
    // The window has gone but the completion now waits inside the capture request, as the
    // installation succeeded and the status is not yet determined.
    EXPECT_EQ(world.launchCompletions, 0);
    // The capture question is the one window left.
    OVCustomAlertWindowController* shown = nullptr;
    // The alert is recognised by the class of its window's delegate.
    for (ui::Window* window : DevicesPanelsWorld::visibleWindows()) {
        if (auto* alert = dynamic_cast<OVCustomAlertWindowController*>(window->delegate())) {
            shown = alert;
        }
    }
    ASSERT_NE(shown, nullptr);
    // The first button is the one that allows capture, as the Authorized status below shows; at()
    // throws if the alert has no buttons.
    shown->buttonsArray.at(0)->performClick(nullptr);
    world.drain();
    EXPECT_EQ(world.launchCompletions, 1);
    EXPECT_EQ(sys::CapturePermission::shared().status(), sys::CapturePermission::Status::Authorized);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->integerForKey(
                  OVCapturePermissionPrompt::kCapturePermissionStatusKey),
              3);
}

TEST_F(InstallationScreenServiceTest, WithCaptureAllowedContinueEndsTheFlowAtOnce) {
    world.setPlatformVersion(26);
    // finish() reads the status at the end of the flow, so it has to be settled before then for
    // the question to be skipped.
    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Authorized);
    auto service = world.launchInstallationScreen();
    installAndContinue();
    EXPECT_EQ(world.launchCompletions, 1);
    EXPECT_TRUE(DevicesPanelsWorld::visibleWindows().empty());
}

TEST_F(InstallationScreenServiceTest, AnOldDriverGetsTheMandatoryUpgradeWithoutTheBlogLink) {
    // Six channels do not help here: 1.1.0 is below the minimum of 1.2.0, which makes the upgrade
    // mandatory.
    world.installDriver("1.1.0", 6);
    auto service = world.launchInstallationScreen();
    ASSERT_NE(service->installWindowController(), nullptr);
    EXPECT_EQ(service->installWindowController()->source(), OVInstallWindowController::kUpgradeScreenSource);
    auto* upgrade = DevicesPanelsWorld::visibleController<OVAudioComponentUpgradeVC>();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_TRUE(upgrade->isUpgradeMandatory());
    EXPECT_FALSE(upgrade->shouldShowBlogLink());
    EXPECT_EQ(world.launchCompletions, 0);
}

TEST_F(InstallationScreenServiceTest, AnUpgradeThatContinuesFadesClosesAndLetsTheChainGoOnOnce) {
    world.setPlatformVersion(26);
    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Authorized);
    // 1.3.0 is above the minimum, but its two channels are not the preferred kind, so the upgrade
    // is offered without being mandatory.
    world.installDriver("1.3.0", 2);
    auto service = world.launchInstallationScreen();
    auto* upgrade = DevicesPanelsWorld::visibleController<OVAudioComponentUpgradeVC>();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_FALSE(upgrade->isUpgradeMandatory());
    // Calls the button's handler directly, with no sender, instead of clicking through the world.
    upgrade->installButtonTapped(nullptr);
    ASSERT_NE(upgrade->deviceInstaller(), nullptr);
    auto installer = FakeDeviceInstaller::attach(*upgrade->deviceInstaller());
    world.drain();
    installer->finish(OVDeviceInstallerState::succeeded);
    world.drain();
    auto* restart = DevicesPanelsWorld::visibleController<OVRestartViewController>();
    ASSERT_NE(restart, nullptr);
    world.click(*restart->continueButton);
    // Gives the fade its full 0.5 s, and the drain then runs what is still queued. The count of 1
    // below shows that fading and closing together release the chain only once.
    world.advance(OVInstallationScreenService::kFadeOutDuration);
    world.drain();
    EXPECT_EQ(world.launchCompletions, 1);
    EXPECT_EQ(service->installWindowController(), nullptr);
    EXPECT_TRUE(DevicesPanelsWorld::visibleWindows().empty());
    EXPECT_TRUE(balanceResetAsked());
}

} // namespace
