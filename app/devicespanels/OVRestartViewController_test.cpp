/*
 * Shows the screen in a window of its own, presses its buttons and checks what reaches a recording
 * presenter, the user defaults and the application. Showing the screen loads its view, so each
 * expected call list starts with "load". Alerts run modally and hold up the click or close that
 * opened them, so a test must queue its answer with answerNextAlert first. The world object sets
 * the platform version, delivers clicks and counts how often the login item is enabled.
 */
#include "app/devicespanels/OVRestartViewController.h"

#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVHoverTitleButton.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVRestartViewControllerDelegate.h"
#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using devicespanelstest::DevicesPanelsWorld;

// Records the calls in order, so that a test can compare the whole list. It dismisses nothing, so
// the screen stays up after Cancel or Continue.
class RecordingPresenter : public OVRestartViewControllerDelegate {
public:
    void restartScreenDidCancel() override { calls.push_back("cancel"); }
    void restartScreenDidLoad() override { calls.push_back("load"); }
    void restartScreenDidContinue() override {
        calls.push_back("continue");
        // Read during the call rather than after the click, which shows that the flag was stored
        // before the presenter was told.
        shownWhenContinued = fnd::UserDefaults::standardUserDefaults()->boolForKey(
            OVRestartViewController::kInstallationSuccessScreenShownKey);
    }
    std::vector<std::string> calls;
    bool shownWhenContinued = false;
};

class RestartScreenTest : public ::testing::Test {
protected:
    // The screen of that form in a titled window of its own, on screen.
    OVRestartViewController& show(OVScreenType type) {
        screen = OVRestartViewController::instantiate(type);
        EXPECT_NE(screen, nullptr);
        // Must come before the window takes the screen: that loads the view, and "load" would
        // otherwise go unrecorded.
        screen->setDelegate(&presenter);
        window = std::make_shared<ui::Window>(
            ui::Rect{0, 0, OVRestartViewController::kWidth, OVRestartViewController::kHeight},
            ui::Window::kTitled | ui::Window::kClosable);
        window->setContentViewController(screen);
        window->makeKeyAndOrderFront();
        return *screen;
    }

    // Some tests call this at the end of each loop pass and the framework calls it once more, so
    // it has to work twice on the same window. The delegate goes first, so the window no longer
    // reports to the screen.
    void TearDown() override {
        if (window) {
            window->setDelegate(nullptr);
            window->orderOut();
        }
    }

    // Presses a button of the next custom alert window that runs modally, recording its title.
    void answerNextAlert(size_t button, std::string* title = nullptr) {
        // Queued for the modal run loop mode only, so the block waits until an alert is running
        // and then presses its button from inside that loop. The title is written through the
        // pointer, so the caller's string must still exist then.
        fnd::RunLoop::main().perform(
            [button, title] {
                ui::Window* modal = ui::Application::shared().modalWindow();
                auto* alert = modal ? dynamic_cast<OVCustomAlertWindowController*>(modal->delegate()) : nullptr;
                // A failed ASSERT leaves only this block, not the test that queued it.
                ASSERT_NE(alert, nullptr) << "no alert is running";
                if (title) {
                    *title = alert->alertTitle();
                }
                alert->buttonsArray.at(button)->performClick(nullptr);
            },
            {fnd::kModalPanelRunLoopMode});
    }

    // The three lower lines from top to bottom, without the two headings: index 0 is
    // secondLabelSeconLine and index 2 the last label.
    static std::vector<std::string> lines(const OVRestartViewController& screen) {
        return {screen.secondLabelSeconLine->stringValue(), screen.secondLableThirdLine->stringValue(),
                screen.secondLabelFourthLabel->stringValue()};
    }

    // Declared first, so it is made before the other members and destroyed after them. The
    // presenter likewise outlives the screen that points to it.
    DevicesPanelsWorld world;
    RecordingPresenter presenter;
    std::shared_ptr<OVRestartViewController> screen;
    std::shared_ptr<ui::Window> window;
};

TEST_F(RestartScreenTest, TheRestartFormFollowsThePlatformVersion) {
    struct Case {
        int64_t major;
        bool continues;
        double lineTop;
        double noteSize;
    };
    // 13 is the first version with Continue and 12 the last without it. The minor number is 6 each
    // time, so 12.6 must still give the restart request. The value -5 is the constraint's
    // constant, not the distance after layout.
    for (const Case& c : {Case{26, true, 50, 12}, Case{13, true, 50, 12}, Case{12, false, -5, 17}}) {
        SCOPED_TRACE(c.major);
        world.setPlatformVersion(c.major, 6);
        OVRestartViewController& form = show(OVScreenType::eRestart);
        EXPECT_EQ(form.firstLabel->stringValue(), OVInstallWindowStyle::localized("Installation Complete"));
        EXPECT_EQ(form.continueButton->isHidden(), !c.continues);
        EXPECT_EQ(form.restartOnErrorButton->isHidden(), c.continues);
        EXPECT_TRUE(form.restartSecondaryButton->isHidden());
        EXPECT_EQ(form.restartMessageHorizontalLine->isHidden(), !c.continues);
        EXPECT_DOUBLE_EQ(form.secondLabelSeconLineTop->constant(), c.lineTop);
        EXPECT_DOUBLE_EQ(form.secondLabelSeconLine->font().pointSize(), c.noteSize);
        if (c.continues) {
            EXPECT_EQ(lines(form)[2], "");
        } else {
            EXPECT_EQ(lines(form)[1],
                      OVInstallWindowStyle::localized("restart your Mac.  Please make sure to first save"));
        }
        EXPECT_EQ(window->backgroundColor(), OVInstallWindowStyle::kRestartBackground);
        // Takes this window off the screen before the next pass replaces it.
        TearDown();
    }
}

// No platform version is set, because the caution form does not depend on it.
TEST_F(RestartScreenTest, TheCautionFormWarnsAndOffersContinue) {
    OVRestartViewController& form = show(OVScreenType::eAlert);
    EXPECT_EQ(form.firstLabel->stringValue(), OVInstallWindowStyle::localized("Caution!"));
    EXPECT_FALSE(form.continueButton->isHidden());
    EXPECT_EQ(form.continueButton->attributedTitle().string(), OVInstallWindowStyle::localized("Continue"));
    EXPECT_EQ(presenter.calls, std::vector<std::string>{"load"});
}

TEST_F(RestartScreenTest, TheMessageLinesStandOneUnderTheOtherAboveTheButtons) {
    struct Case {
        const char* form;
        OVScreenType type;
        int64_t major;
    };
    for (const Case& c : {Case{"restart before Continue", OVScreenType::eRestart, 12},
                          Case{"caution", OVScreenType::eAlert, 12}, Case{"Continue", OVScreenType::eRestart, 26}}) {
        SCOPED_TRACE(c.form);
        world.setPlatformVersion(c.major, 0);
        OVRestartViewController& form = show(c.type);
        // Empty labels are left out: the Continue form clears its last label and so has four
        // lines, while the other two forms have five.
        std::vector<ui::TextField*> shown;
        for (ui::TextField* line : {form.firstLabel.get(), form.secondLabel.get(), form.secondLabelSeconLine.get(),
                                    form.secondLableThirdLine.get(), form.secondLabelFourthLabel.get()}) {
            if (!line->stringValue().empty()) {
                shown.push_back(line);
            }
        }
        // Stops the test here if lines are missing, so that shown.back() below always has an
        // element.
        ASSERT_GE(shown.size(), 4u);
        for (size_t index = 0; index < shown.size(); ++index) {
            const ui::Rect line = shown[index]->frame();
            SCOPED_TRACE(shown[index]->stringValue());
            // Tall enough for its text, so that nothing is drawn past the frame.
            EXPECT_GE(line.height() + 0.5, shown[index]->intrinsicContentSize().height);
            if (index + 1 < shown.size()) {
                // Unflipped: the next line's top is at most this line's bottom.
                EXPECT_LE(shown[index + 1]->frame().maxY(), line.minY() + 0.5);
            }
        }
        // The lowest line must end above each visible button. The buttons stand at 28 and are 32
        // high, so the text may not go below 60.
        for (ui::Button* button : std::initializer_list<ui::Button*>{form.continueButton.get(), form.cancelButton.get(),
                                                                     form.restartOnErrorButton.get()}) {
            if (!button->isHidden()) {
                EXPECT_GE(shown.back()->frame().minY(), button->frame().maxY());
            }
        }
        TearDown();
    }
}

TEST_F(RestartScreenTest, ContinueStoresTheFlagAndPostsBeforeThePresenterHearsOfIt) {
    world.setPlatformVersion(26);
    show(OVScreenType::eRestart);
    int posted = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVRestartViewController::kRestartSkippedNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& note) {
            ++posted;
            // The notification must carry the screen itself as its object.
            EXPECT_EQ(note.object, screen.get());
        });
    world.click(*screen->continueButton);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(presenter.calls, (std::vector<std::string>{"load", "continue"}));
    EXPECT_TRUE(presenter.shownWhenContinued);
}

TEST_F(RestartScreenTest, CancelAsksThePresenterForTheCautionForm) {
    // Cancel is hidden from version 13 on, so the test needs an older one.
    world.setPlatformVersion(12);
    show(OVScreenType::eRestart);
    world.click(*screen->cancelButton);
    EXPECT_EQ(presenter.calls, (std::vector<std::string>{"load", "cancel"}));
}

TEST_F(RestartScreenTest, ClosingAsksToQuitAndCancelKeepsEverything) {
    show(OVScreenType::eRestart);
    std::string title;
    // Button 1 is "Cancel": windowShouldClose returns false and the window stays.
    answerNextAlert(1, &title);
    window->performClose();
    EXPECT_EQ(title, OVInstallWindowStyle::localized("Quit Orvo 3D"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(ui::Application::shared().hasTerminated());

    // Button 0 is "Quit": the close goes ahead and windowWillClose terminates the application.
    answerNextAlert(0);
    window->performClose();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(ui::Application::shared().hasTerminated());
}

TEST_F(RestartScreenTest, ARestartTheSystemRefusesLeavesTheScreenWithTheHelperAtLogin) {
    // Version 12 shows the Restart button, which the Continue form hides.
    world.setPlatformVersion(12);
    show(OVScreenType::eRestart);
    // Declining the confirmation changes nothing.
    std::string declined;
    // Button 1 is not the restart answer, so restartAction returns before it reaches the helper.
    answerNextAlert(1, &declined);
    world.click(*screen->restartOnErrorButton);
    EXPECT_EQ(declined, OVInstallWindowStyle::localized("Restart your computer"));
    EXPECT_EQ(world.loginItemEnables, 0);
    // The question fades out before the screen takes clicks again.
    world.advance(1.0);
    world.drain();

    // Confirmed, but no session can restart here: the screen stays, the helper is set to start at login.
    std::string title;
    answerNextAlert(0, &title);
    world.click(*screen->restartOnErrorButton);
    EXPECT_EQ(title, OVInstallWindowStyle::localized("Restart your computer"));
    // The helper is set up before the restart is requested, so the count is 1 although the restart
    // fails.
    EXPECT_EQ(world.loginItemEnables, 1);
    EXPECT_TRUE(window->isVisible());
    // The request reports that it was not sent, so the application is not terminated.
    EXPECT_FALSE(ui::Application::shared().hasTerminated());
}

} // namespace
