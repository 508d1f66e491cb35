/*
 * Drives the stereo and the multi-channel component windows through their storyboard, with a fake
 * privileged helper and a manual clock. present() fills either `stereo` or `multi`, and the
 * accessors after it read whichever is set, so one test body can serve both windows. The helper
 * answers from another thread and is waited for in real time, while the installer's later steps
 * need world.advance(). The tests then compare the stored choice, the helper's runs, the installed
 * files and what the Owner was told.
 */
#include "app/devicespanels/OVStereoComponentInstallController.h"

#include "app/controls/OVCustomUnderlineButton.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVComponentInstallAttempt.h"
#include "app/devicespanels/OVConfiguredPage.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVMultiChannelComponentInstallController.h"
#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using devicespanelstest::DevicesPanelsWorld;
using State = OVDeviceInstallerState;

constexpr const char* kHasOpted = OrvoDeviceManager::kHasOptedToDownloadStereoDriver;
constexpr const char* kIsMultiChannel = OrvoDeviceManager::kIsMultiChannelDriver;

// The settings page's part: dismisses the component window it was given when told.
class Owner : public OVStereoInstallerViewControllerDelegate, public OVMultiChannelInstallerViewControllerDelegate {
public:
    void stereoInstallerDidFinish() override { finish(); }
    void multiChannelInstallerDidFinish() override { finish(); }

    // Counts the calls of both delegate methods; the tests set it back to 0 before each window
    // they count for.
    int finishes = 0;
    std::shared_ptr<ui::ViewController> shown;

private:
    void finish() {
        // Counted before the check of `shown`, so a second notice for the same window still shows
        // up in the count although there is nothing left to dismiss.
        ++finishes;
        if (shown) {
            shown->dismissController();
            shown.reset();
        }
    }
};

// One of the two windows, as the settings page makes it from the storyboard, and what tells them apart.
struct ComponentWindow {
    const char* label;
    const char* scene;
    // The value expected under kHasOpted after Proceed. After a successful installation
    // kIsMultiChannel must hold the opposite.
    bool optsForStereo;
    // The word that must appear among the arguments of the helper's run.
    const char* variant;
    // The channel count expected in the installed driver's property list, 2 or 6.
    int64_t channels;
};
const ComponentWindow kStereo{"stereo window", OVStereoComponentInstallController::kSceneIdentifier, true, "stereo", 2};
const ComponentWindow kMultiChannel{"multi-channel window", OVMultiChannelComponentInstallController::kSceneIdentifier,
                                    false, "multichannel", 6};

class ComponentWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before every test, which works because a storyboard that is already registered is
        // left alone.
        OVStereoComponentInstallController::registerStoryboard();
        owner = std::make_shared<Owner>();
    }

    // Presents the window of that scene as a modal window, the owner its delegate.
    void present(const ComponentWindow& kind) {
        auto storyboard = ui::Storyboard::storyboardWithName(OVStereoComponentInstallController::kStoryboardName);
        ASSERT_NE(storyboard, nullptr);
        auto made =
            std::dynamic_pointer_cast<ui::ViewController>(storyboard->instantiateControllerWithIdentifier(kind.scene));
        ASSERT_NE(made, nullptr);
        // One of the two casts gives null, and both members are assigned at each call, so nothing
        // of the window presented before is left in them.
        stereo = std::dynamic_pointer_cast<OVStereoComponentInstallController>(made);
        multi = std::dynamic_pointer_cast<OVMultiChannelComponentInstallController>(made);
        if (stereo) {
            stereo->setDelegate(owner);
        } else {
            ASSERT_NE(multi, nullptr);
            multi->setDelegate(owner);
        }
        // Set before the window is shown, so that the owner can dismiss it from the first click
        // on.
        owner->shown = made;
        host->presentViewControllerAsModalWindow(made);
        ASSERT_NE(made->view()->window(), nullptr);
        ASSERT_TRUE(made->view()->window()->isVisible());
    }

    // This and the next accessors need a successful present() first: they dereference the outlets
    // without a check.
    OVSmallStrokeButton& proceedButton() const {
        return stereo ? *stereo->proceedButton.lock() : *multi->proceedButton.lock();
    }
    OVSmallStrokeButton& cancelButton() const {
        return stereo ? *stereo->cancelButton.lock() : *multi->cancelButton.lock();
    }
    std::shared_ptr<OVComponentInstallAttempt> attempt() const {
        return stereo ? stereo->installAttempt() : multi->installAttempt();
    }
    bool hasProgressPanel() const {
        return (stereo ? stereo->progressController() : multi->progressController()) != nullptr;
    }
    ui::Window* window() const { return (stereo ? stereo->view() : multi->view())->window(); }

    // The package's bundle where the tests' privileged helper takes it from.
    std::string privilegedRoot() const { return world.homePath() + "/privileged"; }
    // Writes a bundle that consists of an Info.plist with a version, and creates the folder that
    // the driver is installed into.
    void shipDriverBundle() const {
        auto info = fnd::PropertyList::encode(fnd::Value{{fnd::Bundle::kShortVersionKey, "1.3.0"}},
                                              fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(info);
        const std::string bundle = privilegedRoot() + "/source/OrvoAudio.driver";
        fnd::FileSystem::createDirectories(bundle);
        fnd::FileSystem::createDirectories(privilegedRoot() + "/driver");
        fnd::FileSystem::writeAtomically(bundle + "/Info.plist", *info);
    }
    // Gives nullopt when the list can't be read, is not a dictionary or has no channelCount, so a
    // missing installation is told apart from a wrong count.
    std::optional<int64_t> installedChannels() const {
        auto channels =
            fnd::PropertyList::readFile(privilegedRoot() + "/driver/OrvoAudio.driver/Resources/Channels.plist");
        const fnd::Value* count = channels && channels->isDictionary() ? channels->find("channelCount") : nullptr;
        return count ? std::optional<int64_t>(count->intValue()) : std::nullopt;
    }

    // Presses "Proceed" and waits for the attempt to end: the helper's answer comes from another thread, then the
    // installer restores the output for its last seconds on the manual clock.
    void proceedAndWait() {
        world.click(proceedButton());
        // The attempt and its manager are held here because the window drops its own pointer when
        // the attempt ends, while the wait below still asks the manager for its state.
        const auto running = attempt();
        ASSERT_NE(running, nullptr);
        const auto manager = running->manager();
        // The clock stands still in this wait, so no time-out on the manual clock can end the
        // attempt in the helper's place. The states are compared by order: a value above
        // `installing` means that the helper's part is over.
        ASSERT_TRUE(fnd::test::eventually([&] {
            world.drain();
            return manager->installerState() > State::installing || !attempt();
        }));
        // Gives the installer at most ten seconds of manual time and stops as soon as the window
        // has let go of the attempt.
        for (int second = 0; second < 10 && attempt(); ++second) {
            world.advance(1);
            world.drain();
        }
        ASSERT_EQ(attempt(), nullptr);
    }

    // Keeps "never stored" (nullopt) apart from a stored NO, which is what the multi-channel
    // window writes.
    static std::optional<bool> stored(const char* key) {
        const fnd::Value value = fnd::UserDefaults::standardUserDefaults()->object(key);
        return value.isNull() ? std::nullopt : std::optional<bool>(value.boolValue());
    }

    // Declared first and so destroyed last, after the windows and the owner that were used in it.
    DevicesPanelsWorld world;
    // The settings page that presents the windows.
    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    std::shared_ptr<Owner> owner;
    std::shared_ptr<OVStereoComponentInstallController> stereo;
    std::shared_ptr<OVMultiChannelComponentInstallController> multi;
};

// Follows one successful installation for each window, from the press of Proceed to the owner's
// dismissal of the window, and then lets more time pass to catch a second notice.
TEST_F(ComponentWindowsTest, ProceedStoresTheChoiceInstallsThatVariantAndTellsTheOwnerOnce) {
    for (const ComponentWindow& kind : {kStereo, kMultiChannel}) {
        SCOPED_TRACE(kind.label);
        // The device now is the other component, as when the settings page offers this one.
        fnd::UserDefaults::standardUserDefaults()->setBool(kIsMultiChannel, kind.optsForStereo);
        // Removed so that the value read after the click can only come from this pass.
        fnd::UserDefaults::standardUserDefaults()->removeObject(kHasOpted);
        sys::test::FakePrivilegedRunner& runner = world.useFakePrivilegedHelper();
        // Runs are counted from here, so those of the pass before do not matter.
        const size_t runsBefore = runner.runs().size();
        shipDriverBundle();
        owner->finishes = 0;
        present(kind);
        // Held: the sheet's window goes with its presentation once dismissed.
        const std::shared_ptr<ui::Window> shown = window()->shared_from_this();

        world.click(proceedButton());
        // The choice is stored with the click, before the helper's answer has been waited for. The
        // comparison also fails when nothing is stored.
        EXPECT_EQ(stored(kHasOpted), kind.optsForStereo);
        EXPECT_TRUE(hasProgressPanel());
        EXPECT_FALSE(proceedButton().isEnabled());
        EXPECT_FALSE(cancelButton().isEnabled());
        // Cancel does nothing while the installation runs.
        cancelButton().performClick(nullptr);
        EXPECT_EQ(owner->finishes, 0);

        const auto manager = attempt()->manager();
        ASSERT_TRUE(fnd::test::eventually([&] {
            world.drain();
            return manager->installerState() > State::installing;
        }));
        // Ends at the first notice, so that a second one would have to come in the twenty seconds
        // further down, where the count is checked again.
        for (int second = 0; second < 10 && owner->finishes == 0; ++second) {
            world.advance(1);
            world.drain();
        }
        EXPECT_EQ(manager->installerState(), State::succeeded);
        ASSERT_EQ(runner.runs().size(), runsBefore + 1);
        const auto& arguments = runner.runs().back();
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), "install-driver"), arguments.end());
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), kind.variant), arguments.end());
        EXPECT_EQ(installedChannels(), kind.channels);
        EXPECT_EQ(owner->finishes, 1);
        EXPECT_FALSE(shown->isVisible());
        // The flag has turned round: for the stereo window it was set to true at the start of the
        // pass and must now be false.
        EXPECT_EQ(stored(kIsMultiChannel), !kind.optsForStereo);

        // Nothing more reaches the owner from that attempt.
        for (int second = 0; second < 20; ++second) {
            world.advance(1);
            world.drain();
        }
        EXPECT_EQ(owner->finishes, 1);
    }
}

// Lets two attempts fail in a row in the same window and then cancels it. After each failure the
// window must be free for the next step, and the stored choice is checked after the first.
TEST_F(ComponentWindowsTest, ADeclinedOrFailedInstallationLeavesTheWindowReadyToTryAgain) {
    struct Case {
        const char* label;
        const ComponentWindow& kind;
        std::function<void(sys::test::FakePrivilegedRunner&)> arrange;
    };
    const Case cases[] = {
        {"stereo, the prompt dismissed", kStereo, [](auto& runner) { runner.setDismissed(true); }},
        {"multi-channel, the prompt dismissed", kMultiChannel, [](auto& runner) { runner.setDismissed(true); }},
        {"multi-channel, the helper cannot run", kMultiChannel, [](auto& runner) { runner.setUnrunnable(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The device now is stereo, and no choice was stored.
        fnd::UserDefaults::standardUserDefaults()->setBool(kIsMultiChannel, false);
        fnd::UserDefaults::standardUserDefaults()->removeObject(kHasOpted);
        sys::test::FakePrivilegedRunner& runner = world.useFakePrivilegedHelper();
        // Both switches are turned off before the case sets its own, or a dismissed prompt of the
        // case before would carry over to the one where the helper cannot run.
        runner.setDismissed(false);
        runner.setUnrunnable(false);
        c.arrange(runner);
        const size_t runsBefore = runner.runs().size();
        owner->finishes = 0;
        present(c.kind);

        proceedAndWait();
        // A prompt that was dismissed and a helper that could not run both count as a run.
        EXPECT_EQ(runner.runs().size(), runsBefore + 1);
        EXPECT_EQ(owner->finishes, 0);
        EXPECT_TRUE(window()->isVisible());
        EXPECT_FALSE(hasProgressPanel());
        EXPECT_TRUE(proceedButton().isEnabled());
        EXPECT_TRUE(cancelButton().isEnabled());
        // Nothing changed on the device, so the next launch must not act on a choice that never took effect.
        EXPECT_EQ(stored(kHasOpted), std::nullopt);
        EXPECT_EQ(stored(kIsMultiChannel), false);

        // The runner is still arranged to fail, so this attempt fails as well. Had it succeeded,
        // the owner would have been told once by it and once by the cancel, and the count below
        // would be 2 and not 1.
        proceedAndWait();
        EXPECT_EQ(runner.runs().size(), runsBefore + 2);
        cancelButton().performClick(nullptr);
        EXPECT_EQ(owner->finishes, 1);
    }
}

// Uses each window twice: first with its owner, where Cancel must store nothing and ask the helper
// for nothing, then with the owner destroyed while the window is open.
TEST_F(ComponentWindowsTest, CancelOnlyTellsTheOwnerAndAnOwnerGoneIsNotMissed) {
    for (const ComponentWindow& kind : {kStereo, kMultiChannel}) {
        SCOPED_TRACE(kind.label);
        fnd::UserDefaults::standardUserDefaults()->removeObject(kHasOpted);
        sys::test::FakePrivilegedRunner& runner = world.useFakePrivilegedHelper();
        const size_t runsBefore = runner.runs().size();
        owner->finishes = 0;
        present(kind);
        world.click(cancelButton());
        EXPECT_EQ(owner->finishes, 1);
        EXPECT_EQ(stored(kHasOpted), std::nullopt);
        EXPECT_EQ(runner.runs().size(), runsBefore);
        EXPECT_TRUE(world.openedPages.empty());

        // A window whose owner went away: Cancel does nothing, Proceed still stores the choice and installs.
        shipDriverBundle();
        present(kind);
        // The owner's `shown` goes with the owner, so the window is held here for the checks and
        // the dismissal at the end.
        auto kept = owner->shown;
        // Replacing the pointer destroys the first owner, and the window's weak delegate expires.
        // The new owner is not made the delegate, so it hears nothing from this window.
        owner = std::make_shared<Owner>();
        cancelButton().performClick(nullptr);
        EXPECT_TRUE(kept->view()->window()->isVisible());
        proceedAndWait();
        EXPECT_EQ(stored(kHasOpted), kind.optsForStereo);
        EXPECT_EQ(runner.runs().size(), runsBefore + 1);
        EXPECT_EQ(installedChannels(), kind.channels);
        // No owner is left to dismiss the window after the installation, so the test does it
        // before the next pass.
        kept->dismissController();
    }
}

// Opens the article once through the link and once through the button's action, then puts another
// link in its place and clicks the same spot again.
TEST_F(ComponentWindowsTest, TheStereoWindowsArticleOpensOnlyOverHttpsAndTheWindowStays) {
    present(kStereo);
    ui::TextView& text = *stereo->descriptionView;
    const std::string clickHere = fnd::Bundle::main()->localizedString("click here");
    const size_t at = text.string().find(clickHere);
    ASSERT_NE(at, std::string::npos);
    // Two units past the start lies inside the words and not on their edge: in "click here" it is
    // the "i".
    const size_t index = ui::AttributedString::utf16Index(text.string(), at) + 2;
    const ui::TextAttributes link = text.attributedString().attributesAtIndex(index);
    ASSERT_TRUE(link.link.has_value());
    EXPECT_EQ(*link.link, OVConfiguredPage::stereoComponentArticle());

    // The link in the explanation, then the button.
    const ui::Rect glyph = text.caretRectForIndex(index);
    // The point is the middle of the caret's rectangle, moved 1 to the right so that it falls on
    // the character after the caret, and then converted to window coordinates for the click.
    world.headless().click(*window(), text.convertPointToView({glyph.midX() + 1, glyph.midY()}, nullptr));
    // The button is hidden and has an empty frame, so its action is called directly.
    stereo->clickHereButtonAction(stereo->clickhereButton.lock().get());
    ASSERT_EQ(world.openedPages.size(), 2u);
    for (const std::string& page : world.openedPages) {
        EXPECT_EQ(page, OVConfiguredPage::stereoComponentArticle());
        EXPECT_EQ(page.rfind("https://", 0), 0u);
    }
    EXPECT_EQ(owner->finishes, 0);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(stored(kHasOpted), std::nullopt);

    // A link that is not the configured https page is not opened.
    ui::AttributedString changed = text.attributedString();
    ui::TextAttributes plain;
    plain.link = "http://blog.lumentide.com/post";
    // The link covers the whole text, so the click below hits it wherever it lands. The characters
    // stay the same, which lets the earlier point be used again.
    changed.addAttributes(plain, {0, changed.length()});
    text.setAttributedString(changed);
    world.headless().click(*window(), text.convertPointToView({glyph.midX() + 1, glyph.midY()}, nullptr));
    // Still the two pages from before: the click on the other link added none.
    EXPECT_EQ(world.openedPages.size(), 2u);
}

TEST_F(ComponentWindowsTest, BothWindowsFloatInTheFlowsFrame) {
    for (const ComponentWindow& kind : {kStereo, kMultiChannel}) {
        SCOPED_TRACE(kind.label);
        present(kind);
        ui::Window& shown = *window();
        EXPECT_EQ(shown.level(), ui::Window::kFloatingLevel);
        // Masked first, so that further style bits of the window do not matter; the added ones
        // must all be set.
        EXPECT_EQ(shown.styleMask() & OVInstallWindowStyle::kAddedStyleMask, OVInstallWindowStyle::kAddedStyleMask);
        EXPECT_EQ(shown.backgroundColor(), OVInstallWindowStyle::kWindowBackground);
        EXPECT_EQ(proceedButton().attributedTitle().string(), fnd::Bundle::main()->localizedString("Proceed"));
        EXPECT_EQ(cancelButton().attributedTitle().string(), fnd::Bundle::main()->localizedString("Cancel"));
        if (stereo) {
            // The artwork is ours and ships with the program.
            EXPECT_NE(stereo->imageView.lock()->image(), nullptr);
        }
        // Dismissed directly and not through Cancel, so that the next pass starts without this
        // window.
        owner->shown->dismissController();
    }
}

} // namespace
