/*
 * Drives the install screen as the launch flow shows it, with a new world and service for each
 * test. The attempt tests press the button, swap in a fake installer, end it with a chosen state
 * and drain the world so that the report reaches the screen. They then check the panel, the stored
 * flags, the login item count and the presented screens. The stereo test keeps the manager's own
 * installer and fakes only the privileged helper, to see which variant is asked for.
 */
#include "app/devicespanels/OVInstallViewController.h"

#include "app/controls/OVProgressController.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVInstallationScreenService.h"
#include "app/devicespanels/OVRestartViewController.h"
#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"
#include "app/devicespanels/testsupport/FakeDeviceInstaller.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using devicespanelstest::DevicesPanelsWorld;
using devicespanelstest::FakeDeviceInstaller;
using State = OVDeviceInstallerState;

// The world is declared before the service, so it is destroyed after it. The screen is a plain
// pointer that owns nothing and is valid only while the launched window flow keeps the controller
// alive.
class InstallScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = world.launchInstallationScreen();
        screen = DevicesPanelsWorld::visibleController<OVInstallViewController>();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // screen without checking it.
        ASSERT_NE(screen, nullptr);
    }

    // Presses "Install" and takes over the attempt's installer before the manager starts it.
    std::shared_ptr<FakeDeviceInstaller> pressInstall() {
        world.click(*screen->installButton);
        // ASSERT macros can't be used in a function that returns a value, so a missing manager is
        // reported as null and the callers assert on it.
        if (!screen->deviceInstaller()) {
            return nullptr;
        }
        // The order matters: the click only creates the manager and queues its start, the fake is
        // attached next, and draining then lets the manager start the fake.
        auto installer = FakeDeviceInstaller::attach(*screen->deviceInstaller());
        world.drain();
        return installer;
    }

    // Tells a stored false from a key that was never written, which flag alone can't do.
    static bool stored(const char* key) {
        return fnd::UserDefaults::standardUserDefaults()->object(key).isNull() == false;
    }
    static bool flag(const char* key) { return fnd::UserDefaults::standardUserDefaults()->boolForKey(key); }

    size_t restartScreens() const { return screen->presentedViewControllers().size(); }

    DevicesPanelsWorld world;
    std::shared_ptr<OVInstallationScreenService> service;
    OVInstallViewController* screen = nullptr;
};

TEST_F(InstallScreenTest, TheWindowHasTheFlowsLookAndTexts) {
    ui::Window* window = screen->view()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    // Masking first means that other style bits may be set too; only the added ones have to be
    // present.
    EXPECT_EQ(window->styleMask() & OVInstallWindowStyle::kAddedStyleMask, OVInstallWindowStyle::kAddedStyleMask);
    EXPECT_EQ(window->backgroundColor(), OVInstallWindowStyle::kWindowBackground);
    EXPECT_TRUE(screen->restartMessageLabel->isHidden());
    EXPECT_EQ(screen->licenseAgreementLabel->baseLineColor(), OVInstallWindowStyle::kLinkBlue);
    EXPECT_EQ(screen->installButton->attributedTitle().string(), OVInstallWindowStyle::localized("Install"));
    EXPECT_FALSE(screen->appDescription->stringValue().empty());
}

TEST_F(InstallScreenTest, InstallReportsTheEventAndRunsTheManagerUnderTheProgressPanel) {
    auto installer = pressInstall();
    ASSERT_NE(installer, nullptr);
    EXPECT_TRUE(installer->started());
    ASSERT_EQ(world.trackedEvents.size(), 1u);
    EXPECT_EQ(world.trackedEvents[0].event, OVInstallViewController::kInstallEvent);
    EXPECT_TRUE(world.trackedEvents[0].properties.contains(OVInstallViewController::kVendorNameProperty));
    EXPECT_TRUE(world.trackedEvents[0].properties.contains(OVInstallViewController::kAppVersionProperty));
    // Confirms that the screen's plain number 1, cast to the enum, is the in-app type.
    EXPECT_EQ(screen->deviceInstaller()->installationType(), OVDeviceInstallationType::inApp);
    ASSERT_NE(screen->progressController(), nullptr);
    EXPECT_EQ(screen->progressController()->view()->superview(), screen->view().get());
    EXPECT_EQ(screen->progressController()->view()->frame(), screen->view()->bounds());
    // The key stays as the user left it: absent.
    EXPECT_FALSE(stored(OVInstallViewController::kIsMultiChannelDriverKey));

    // A second press while the attempt runs starts nothing.
    auto* first = screen->deviceInstaller().get();
    // Called directly because the panel now covers the button, so this tests the method's own
    // guard.
    screen->installButtonTapped(nullptr);
    EXPECT_EQ(screen->deviceInstaller().get(), first);
    EXPECT_EQ(world.trackedEvents.size(), 1u);
}

// Both succeeding states end the same way: flags stored, helper at login, the restart screen once, the install
// window out of sight.
class InstallSuccessTest : public InstallScreenTest, public ::testing::WithParamInterface<State> {};

// Runs once for each succeeding state and expects the same outcome, since the screen treats a
// success with an error as a success.
TEST_P(InstallSuccessTest, ASuccessStoresTheFlagsAndPresentsTheRestartScreenOnce) {
    auto installer = pressInstall();
    ASSERT_NE(installer, nullptr);
    installer->finish(GetParam());
    world.drain();

    EXPECT_EQ(screen->progressController(), nullptr);
    EXPECT_TRUE(flag(OVInstallViewController::kInstallationCompletedKey));
    // Both checks are needed: the key must exist and must hold false.
    EXPECT_TRUE(stored(OVInstallViewController::kInstallationSuccessScreenShownKey));
    EXPECT_FALSE(flag(OVInstallViewController::kInstallationSuccessScreenShownKey));
    EXPECT_EQ(world.loginItemEnables, 1);
    ASSERT_EQ(restartScreens(), 1u);
    auto* restart = DevicesPanelsWorld::visibleController<OVRestartViewController>();
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->screenType(), OVScreenType::eRestart);
    // The install window is hidden through the owner once the restart screen has loaded, so this
    // covers the path through the service as well.
    EXPECT_FALSE(screen->view()->window()->isVisible());

    // A second report of the same attempt (and one sent by hand) changes nothing.
    screen->deviceInstallationDidSucceeded();
    world.drain();
    EXPECT_EQ(restartScreens(), 1u);
    EXPECT_EQ(world.loginItemEnables, 1);
}

INSTANTIATE_TEST_SUITE_P(BothStates, InstallSuccessTest, ::testing::Values(State::succeeded, State::succeededWithError),
                         [](const ::testing::TestParamInfo<State>& info) {
                             // Gives the two cases readable names in the test output instead of
                             // index numbers.
                             return std::string(info.param == State::succeeded ? "Succeeded" : "SucceededWithError");
                         });

// Each pass makes two attempts, one with the ending under test and one to prove that the button
// works again.
TEST_F(InstallScreenTest, FailedAndCancelledAttemptsOnlyTakeThePanelAwayAndInstallWorksAgain) {
    for (State ending : {State::failed, State::cancelled}) {
        SCOPED_TRACE(static_cast<int>(ending));
        auto installer = pressInstall();
        ASSERT_NE(installer, nullptr);
        // Comparing addresses is sound here: the screen still holds the old manager while the new
        // one is being built, so the two can't share an address.
        auto* attempt = screen->deviceInstaller().get();
        installer->finish(ending);
        world.drain();
        EXPECT_EQ(screen->progressController(), nullptr);
        EXPECT_EQ(restartScreens(), 0u);
        EXPECT_FALSE(stored(OVInstallViewController::kInstallationCompletedKey));
        EXPECT_TRUE(screen->view()->window()->isVisible());

        // A success reported after the attempt ended finds no panel: nothing opens.
        screen->deviceInstallationDidSucceeded();
        EXPECT_EQ(restartScreens(), 0u);

        auto again = pressInstall();
        ASSERT_NE(again, nullptr);
        EXPECT_NE(screen->deviceInstaller().get(), attempt);
        EXPECT_NE(screen->progressController(), nullptr);
        // Ends the second attempt so that its panel is gone; otherwise the next pass would have
        // its press ignored.
        again->finish(State::failed);
        world.drain();
    }
    EXPECT_EQ(world.loginItemEnables, 0);
}

// Follows the stored choice down to the helper's arguments, then checks that dismissing the prompt
// ends like any attempt without success: no panel and no restart screen.
TEST_F(InstallScreenTest, TheStereoChoiceInstallsTheStereoVariantAndADismissedPromptEndsQuietly) {
    fnd::UserDefaults::standardUserDefaults()->setBool(OVInstallViewController::kIsMultiChannelDriverKey, false);
    sys::test::FakePrivilegedRunner& runner = world.useFakePrivilegedHelper();
    runner.setDismissed(true);

    // Clicks directly instead of using pressInstall, which would put in the fake installer and
    // never reach the privileged runner.
    world.click(*screen->installButton);
    ASSERT_NE(screen->deviceInstaller(), nullptr);
    EXPECT_EQ(world.trackedEvents.size(), 1u);
    // The outcome doesn't arrive at a fixed moment, so the world is drained on each poll until the
    // panel has gone.
    ASSERT_TRUE(fnd::test::eventually([&] {
        world.drain();
        return screen->progressController() == nullptr;
    }));
    ASSERT_EQ(runner.runs().size(), 1u);
    const auto& arguments = runner.runs()[0];
    // Looks for the words anywhere in the argument list, so their position is not fixed by this
    // test.
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "install-driver"), arguments.end());
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "stereo"), arguments.end());
    EXPECT_EQ(restartScreens(), 0u);
    EXPECT_FALSE(flag(OVInstallViewController::kIsMultiChannelDriverKey));
}

TEST_F(InstallScreenTest, TheLicenceLineOpensTheConfiguredHttpsPage) {
    world.click(*screen->licenseAgreementLabel);
    ASSERT_EQ(world.openedPages.size(), 1u);
    // A result of 0 from rfind limited to position 0 means that the address starts with the
    // scheme.
    EXPECT_EQ(world.openedPages[0].rfind("https://", 0), 0u);
    EXPECT_NE(world.openedPages[0].find(OVInstallViewController::kLicenceAgreementPath), std::string::npos);
}

} // namespace
