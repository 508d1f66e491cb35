/*
 * Drives the upgrade screen with clicks on a headless window server and checks what it leaves
 * behind: user defaults, tracked events, login item count, opened pages and presented screens.
 * Most tests call show() with chosen flags; those that install through pressInstall() get a fake
 * installer, finish it in a chosen state, then drain the world so that the report reaches the
 * screen. Two tests enter through the launch service instead, and one runs the manager's own
 * installer against a fake privileged runner.
 */
#include "app/devicespanels/OVAudioComponentUpgradeVC.h"

#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVSmoothColorBorderView.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devicespanels/OVConfiguredPage.h"
#include "app/devicespanels/OVInstallWindowController.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVInstallationScreenService.h"
#include "app/devicespanels/OVRestartViewController.h"
#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"
#include "app/devicespanels/testsupport/FakeDeviceInstaller.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/system/CapturePermission.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using devicespanelstest::DevicesPanelsWorld;
using devicespanelstest::FakeDeviceInstaller;
using State = OVDeviceInstallerState;

// The installation-screen service's part, recorded in order.
class RecordingOwner : public OVInstallDeviceDelegate {
public:
    // These only note their names and touch no window, so an empty list proves that the screen
    // asked nothing of its owner.
    void orderOutInstallWindow() override { calls.push_back("orderOut"); }
    void fadeOutInstallWindow() override { calls.push_back("fadeOut"); }
    void closeInstallWindow() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

// Reads the raw object instead of a bool, so that a missing key (null) can be told from a stored
// false.
fnd::Value storedValue(const char* key) {
    return fnd::UserDefaults::standardUserDefaults()->object(key);
}

class UpgradeScreenTest : public ::testing::Test {
protected:
    // The screen in the install window, as the launch service shows it but with the flags and owner given here.
    void show(bool mandatory, bool blogLink) {
        // The fatal ASSERT macros compile only in functions returning void, so the helper leaves
        // its results in the fixture's members.
        window = OVInstallWindowController::instantiate();
        ASSERT_NE(window, nullptr);
        screen = std::dynamic_pointer_cast<OVAudioComponentUpgradeVC>(
            window->storyboard()->instantiateControllerWithIdentifier(OVAudioComponentUpgradeVC::kSceneIdentifier));
        ASSERT_NE(screen, nullptr);
        // Flags and owner go in before the controller becomes the window's content, because they
        // have to be in place when the view loads.
        screen->setIsUpgradeMandatory(mandatory);
        screen->setShouldShowBlogLink(blogLink);
        screen->setDelegate(owner);
        window->setContentViewController(screen);
        window->showWindow(nullptr);
        ASSERT_TRUE(screen->view()->window()->isVisible());
    }

    // Presses "Install" and takes over the attempt's installer before the manager starts it.
    std::shared_ptr<FakeDeviceInstaller> pressInstall() {
        world.click(*screen->installButton.lock());
        // Without a manager the click started no attempt; null lets the caller's ASSERT_NE report
        // that.
        if (!screen->deviceInstaller()) {
            return nullptr;
        }
        auto installer = FakeDeviceInstaller::attach(*screen->deviceInstaller());
        // Lets the manager go on to start the installer, which by now is the fake one.
        world.drain();
        return installer;
    }

    // Searches the visible windows instead of asking the screen, so the result is what the user
    // would see; null when no restart screen is in view.
    OVRestartViewController* restartScreen() const {
        return DevicesPanelsWorld::visibleController<OVRestartViewController>();
    }

    // Declared first and so destroyed last, after the window and the screen that live in it.
    DevicesPanelsWorld world;
    // The screen keeps its delegate weakly; this pointer is what keeps the owner alive through the
    // test.
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<OVInstallWindowController> window;
    std::shared_ptr<OVAudioComponentUpgradeVC> screen;
};

TEST_F(UpgradeScreenTest, TheFlagsDecideInstallLaterAndTheHint) {
    struct Case {
        bool mandatory;
        bool blogLink;
    };
    // All four combinations, since each flag must act alone: with {true, false}, "Install Later"
    // and the hint are both hidden; with {false, true}, both are shown.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "mandatory " << c.mandatory << ", blog link " << c.blogLink);
        show(c.mandatory, c.blogLink);
        EXPECT_EQ(screen->installLaterButton.lock()->isHidden(), c.mandatory);
        EXPECT_FALSE(screen->installButton.lock()->isHidden());
        EXPECT_EQ(screen->helpTextView->isHidden(), !c.blogLink);
        EXPECT_EQ(screen->helpBackgroundView.lock()->isHidden(), !c.blogLink);
        // Each pass ends with its window closed, as the next show() makes a new window and screen.
        window->close();
    }
}

TEST_F(UpgradeScreenTest, TheLaunchServiceShowsItMandatoryBelowTheOldestWorkingDriver) {
    struct Case {
        const char* version;
        int64_t channels;
        bool mandatory;
    };
    // Version 1.1.0 is too old to go on with, so its upgrade is mandatory; 1.2.5 still works and
    // may be upgraded later.
    for (const Case c : {Case{"1.1.0", 6, true}, Case{"1.2.5", 2, false}}) {
        SCOPED_TRACE(c.version);
        world.installDriver(c.version, c.channels);
        auto service = world.launchInstallationScreen();
        auto* shown = DevicesPanelsWorld::visibleController<OVAudioComponentUpgradeVC>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->installLaterButton.lock()->isHidden(), c.mandatory);
        // The launch service does not ask for the troubleshooting hint in either case.
        EXPECT_TRUE(shown->helpTextView->isHidden());
        if (!c.mandatory) {
            world.click(*shown->installLaterButton.lock());
            EXPECT_EQ(world.launchCompletions, 1);
            EXPECT_EQ(DevicesPanelsWorld::visibleController<OVAudioComponentUpgradeVC>(), nullptr);
        } else {
            // A mandatory upgrade has no "Install Later" to click, so the service itself closes
            // the window.
            service->closeInstallWindow();
        }
        // Reset for the next case, which expects exactly one completion of its own.
        world.launchCompletions = 0;
    }
}

TEST_F(UpgradeScreenTest, TheMessageHighlightsItsTwoPhrasesOnly) {
    show(false, true);
    const ui::AttributedString& message = screen->descriptionTextView->attributedString();
    std::vector<std::string> highlighted;
    for (const ui::AttributedString::Run& run : message.runs()) {
        // The highlight colour is the only mark that tells the two phrases from the rest of the
        // text.
        if (run.attributes.foregroundColor == OVInstallWindowStyle::rgb256(50, 127, 255)) {
            highlighted.push_back(message.substring(run.range).string());
        }
    }
    const auto text = [](const char* key) { return fnd::Bundle::main()->localizedString(key); };
    // Comparing whole lists also catches a third highlighted run or a changed order; the expected
    // words come from the bundle, so the check follows its language.
    EXPECT_EQ(highlighted, (std::vector<std::string>{text("Orvo audio component"), text("upgraded")}));
    EXPECT_EQ(screen->titleMessage.lock()->stringValue(), text("Upgrade Orvo Audio Component"));
}

TEST_F(UpgradeScreenTest, InstallRecordsTheVersionAndPresentsTheRestartScreenOnce) {
    world.installDriver("1.1.0", 6);
    // Cleared so that a leftover value cannot satisfy the check for true after "Install".
    fnd::UserDefaults::standardUserDefaults()->removeObject("IsMultiChannelDriver");
    show(true, false);
    auto installer = pressInstall();
    ASSERT_NE(installer, nullptr);
    EXPECT_TRUE(installer->started());
    ASSERT_EQ(world.trackedEvents.size(), 1u);
    EXPECT_EQ(world.trackedEvents[0].event, OVAudioComponentUpgradeVC::kInstallEvent);
    EXPECT_TRUE(world.trackedEvents[0].properties.contains("Vendor Name"));
    EXPECT_TRUE(world.trackedEvents[0].properties.contains("App Version"));
    EXPECT_EQ(screen->deviceInstaller()->installationType(), OVDeviceInstallationType::inApp);
    EXPECT_EQ(storedValue("IsMultiChannelDriver"), fnd::Value(true));
    // One attempt at a time, and the window cannot be closed under it.
    EXPECT_FALSE(screen->installButton.lock()->isEnabled());
    EXPECT_FALSE(screen->installLaterButton.lock()->isEnabled());
    const auto* attempt = screen->deviceInstaller().get();
    // Calls the handler directly, because the disabled button would not pass a click on: the
    // handler itself must refuse a second attempt and keep the same manager.
    screen->installButtonTapped(nullptr);
    EXPECT_EQ(screen->deviceInstaller().get(), attempt);

    // Meanwhile the driver in place changes: the version recorded at "Install" is what the defaults keep.
    world.installDriver("1.3.0", 6);
    installer->finish(State::succeeded);
    world.drain();
    EXPECT_EQ(storedValue("previousInstalledDriverVersion"), fnd::Value("1.1.0"));
    EXPECT_EQ(storedValue("InstallationCompleted"), fnd::Value(true));
    // Must be a stored false; a missing key would read as null and fail here.
    EXPECT_EQ(storedValue("InstallationSuccessScreenShown"), fnd::Value(false));
    EXPECT_EQ(world.loginItemEnables, 1);
    ASSERT_NE(restartScreen(), nullptr);
    EXPECT_EQ(screen->presentedViewControllers().size(), 1u);

    // A late report of the same attempt changes nothing.
    screen->deviceInstallationDidSucceeded();
    world.drain();
    EXPECT_EQ(screen->presentedViewControllers().size(), 1u);
    EXPECT_EQ(world.loginItemEnables, 1);
}

TEST_F(UpgradeScreenTest, EndingsWithoutAnInstallLeaveTheScreenAsItWas) {
    for (const State ending : {State::cancelled, State::failed}) {
        SCOPED_TRACE(static_cast<int>(ending));
        // Each pass starts without the key, so the null check below shows that this ending did not
        // write it.
        fnd::UserDefaults::standardUserDefaults()->removeObject("InstallationCompleted");
        show(false, false);
        auto installer = pressInstall();
        ASSERT_NE(installer, nullptr);
        installer->finish(ending);
        world.drain();
        // The manager must be forgotten on these endings too, or the next "Install" would be taken
        // for a second press.
        EXPECT_EQ(screen->deviceInstaller(), nullptr);
        EXPECT_TRUE(screen->installButton.lock()->isEnabled());
        EXPECT_TRUE(screen->installLaterButton.lock()->isEnabled());
        EXPECT_TRUE(screen->presentedViewControllers().empty());
        EXPECT_TRUE(storedValue("InstallationCompleted").isNull());
        EXPECT_TRUE(owner->calls.empty());
        // "Install" again makes a new attempt.
        auto again = pressInstall();
        ASSERT_NE(again, nullptr);
        // Ends the second attempt as well, so none is still running when the window closes.
        again->finish(State::failed);
        world.drain();
        window->close();
    }
}

TEST_F(UpgradeScreenTest, TheStoredStereoChoiceUpgradesToTheStereoVariant) {
    fnd::UserDefaults::standardUserDefaults()->setBool("IsMultiChannelDriver", false);
    sys::test::FakePrivilegedRunner& runner = world.useFakePrivilegedHelper();
    // The run ends without an install, which is enough here: only the arguments handed to the
    // runner matter.
    runner.setDismissed(true);
    show(false, false);
    world.click(*screen->installButton.lock());
    // No fake installer is attached, so the moment of the ending is not under the test's control;
    // it drains repeatedly until the screen has forgotten its manager.
    ASSERT_TRUE(fnd::test::eventually([&] {
        world.drain();
        return screen->deviceInstaller() == nullptr;
    }));
    // Also guards the access to the first run below.
    ASSERT_EQ(runner.runs().size(), 1u);
    const auto& arguments = runner.runs()[0];
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "install-driver"), arguments.end());
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "stereo"), arguments.end());
    EXPECT_TRUE(world.openedPages.empty());
    EXPECT_TRUE(screen->installButton.lock()->isEnabled());
}

TEST_F(UpgradeScreenTest, ContinueAfterTheUpgradeClosesTheInstallWindowAndTheLaunchGoesOn) {
    // Capture was allowed before, so no question follows the upgrade.
    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Authorized);
    world.installDriver("1.2.5", 2);
    // Kept in a local so that the service outlives the clicks that follow.
    auto service = world.launchInstallationScreen();
    auto* shown = DevicesPanelsWorld::visibleController<OVAudioComponentUpgradeVC>();
    ASSERT_NE(shown, nullptr);
    // pressInstall() works on the fixture's own screen, which is unset here because the service
    // made this one.
    world.click(*shown->installButton.lock());
    ASSERT_NE(shown->deviceInstaller(), nullptr);
    auto installer = FakeDeviceInstaller::attach(*shown->deviceInstaller());
    world.drain();
    // An install that succeeded with an error still counts as a success and leads to the restart
    // screen.
    installer->finish(State::succeededWithError);
    world.drain();

    // Only the restart screen is in view; "Continue" ends the flow once.
    OVRestartViewController* restart = restartScreen();
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(DevicesPanelsWorld::visibleWindows().size(), 1u);
    ASSERT_NE(restart->continueButton, nullptr);
    world.click(*restart->continueButton);
    // Half a second past the fade's length, so that the window's closing at its end is included.
    world.advance(OVInstallationScreenService::kFadeOutDuration + 0.5);
    world.drain();
    EXPECT_TRUE(DevicesPanelsWorld::visibleWindows().empty());
    // Exactly one: fading out and closing must not each complete the launch.
    EXPECT_EQ(world.launchCompletions, 1);
    EXPECT_EQ(world.loginItemEnables, 1);
}

TEST_F(UpgradeScreenTest, TheHintsArticleOpensOnlyOverHttps) {
    show(false, true);
    ui::TextView& help = *screen->helpTextView;
    const std::string word = fnd::Bundle::main()->localizedString("article.");
    const size_t at = help.string().find(word);
    ASSERT_NE(at, std::string::npos);
    // find() counts bytes while attributes are indexed in UTF-16 units: an "é" before the word
    // takes two bytes but one unit. Adding 1 lands inside the word, clear of its edge.
    const size_t index = ui::AttributedString::utf16Index(help.string(), at) + 1;
    const auto link = help.attributedString().attributesAtIndex(index).link;
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(*link, OVConfiguredPage::audioComponentTroubleshootingArticle());
    ui::Window& shown = *screen->view()->window();
    const ui::Rect glyph = help.caretRectForIndex(index);
    // The caret rectangle marks the character's leading edge; one point to the right hits the
    // glyph itself.
    const ui::Point where = help.convertPointToView({glyph.midX() + 1, glyph.midY()}, nullptr);
    world.headless().click(shown, where);
    ASSERT_EQ(world.openedPages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(world.openedPages[0].rfind("https://", 0), 0u);

    ui::AttributedString changed = help.attributedString();
    ui::TextAttributes elsewhere;
    elsewhere.link = "https://example.net/troubleshooting";
    // Covers the whole text, so the same click still hits a link. This one is https too but not
    // the configured article, and the count of opened pages must stay at 1.
    changed.addAttributes(elsewhere, {0, changed.length()});
    help.setAttributedString(changed);
    world.headless().click(shown, where);
    EXPECT_EQ(world.openedPages.size(), 1u);
}

} // namespace
