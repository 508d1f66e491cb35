/*
 * Exercises the progress window through headless clicks and a test clock, from the first show to
 * the final hide. The text is read from the message field and the buttons are pressed at their
 * real position in the window, so the wiring made by the nib builder is tested along with the
 * logic. Views are fetched from the controller at each use because every show builds a new set.
 * The modal test needs its closing step queued beforehand, as the show does not return until
 * something ends the session.
 */
#include "app/controls/OVAsyncProgressViewController.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class OVAsyncProgressViewControllerTest : public ui::test::UiTest {
protected:
    // Hides first, so that a test which leaves its window up still stops the timer and the window
    // before the controller and then the base fixture go.
    void TearDown() override {
        progress_->hideProgressUI();
        progress_.reset();
        UiTest::TearDown();
    }
    std::string shown() const { return progress_->messageField->stringValue(); }
    void press(const std::shared_ptr<OVSmallStrokeButton>& button) {
        // Converting to a null view gives window coordinates, which the click expects.
        headless().click(*progress_->progressWindow, button->convertPointToView(button->bounds().center(), nullptr));
    }

    // Held by shared_ptr because the dots timer reaches the controller through a weak pointer to
    // it.
    std::shared_ptr<OVAsyncProgressViewController> progress_ = std::make_shared<OVAsyncProgressViewController>();
};

TEST_F(OVAsyncProgressViewControllerTest, TheDotsCycleEveryQuarterSecondAndRestartOnTheNextShow) {
    progress_->message = "Saving";
    progress_->showProgressUI();
    ASSERT_TRUE(progress_->progressWindow->isVisible());
    std::vector<std::string> seen{shown()};
    // One reading before the first tick and four after it are enough to see three dots wrap back
    // to one.
    for (int i = 0; i < 4; ++i) {
        clock_->advance(OVAsyncProgressViewController::kDotsInterval);
        seen.push_back(shown());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Saving.", "Saving..", "Saving...", "Saving.", "Saving.."}));
    progress_->closeProgressUI();
    EXPECT_FALSE(progress_->progressWindow->isVisible());
    // The show was closed at two dots, so the single dot after the next show can only come from
    // the restart. One second would also have been three more ticks, had the timer survived the
    // close.
    clock_->advance(1.0);
    progress_->showProgressUI();
    EXPECT_EQ(shown(), "Saving.");
}

TEST_F(OVAsyncProgressViewControllerTest, AModalSessionRunsUntilTheOwnerClosesIt) {
    progress_->closeProgressUI(); // never shown: nothing
    progress_->hideProgressUI();
    progress_->isModal = true;
    progress_->message = "Installing";
    bool wasModal = false;
    // Queued before the show, which blocks, and only for the modal panel mode, so it runs inside
    // the session. It notes which window is modal and then closes it; without that the call below
    // would not return.
    fnd::RunLoop::main().perform(
        [&] {
            wasModal = app().modalWindow() == progress_->progressWindow.get();
            progress_->closeProgressUI();
        },
        {fnd::kModalPanelRunLoopMode});
    progress_->showProgressUI(); // returns once closed
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(app().modalWindow(), nullptr);
    EXPECT_FALSE(progress_->progressWindow->isVisible());
    EXPECT_FALSE(progress_->isShowingProgress());
    progress_->closeProgressUI(); // already closed: nothing
}

TEST_F(OVAsyncProgressViewControllerTest, CancelCallsItsHandlerPerPressAndLeavesTheWindowUp) {
    progress_->showProgressUI();
    press(progress_->cancelButton); // no handler: nothing
    EXPECT_TRUE(progress_->progressWindow->isVisible());
    int cancels = 0;
    // Shows again without a close in between, so the presses below go to the new window's button.
    progress_->openProgressUIWithCancelHandler([&] { ++cancels; });
    press(progress_->cancelButton);
    press(progress_->cancelButton);
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(progress_->progressWindow->isVisible());
    // No new show is needed: these setters change the existing button directly.
    progress_->setShouldEnableCancel(false);
    EXPECT_FALSE(progress_->cancelButton->isEnabled());
    progress_->setShouldHideCancel(true);
    EXPECT_TRUE(progress_->cancelButton->isHidden());
}

TEST_F(OVAsyncProgressViewControllerTest, TheCloseButtonAndOKOnlyHideAndTheWindowShowsAgain) {
    progress_->setShowTitleBarPrimaryButtons(true);
    progress_->showProgressUI();
    EXPECT_FALSE(progress_->progressWindow->standardWindowButton(ui::Window::ButtonKind::Close)->isHidden());
    EXPECT_TRUE(progress_->progressWindow->standardWindowButton(ui::Window::ButtonKind::Zoom)->isHidden());
    // Goes through windowShouldClose, which hides the window and refuses the close, so the object
    // can still be queried below.
    progress_->progressWindow->performClose();
    EXPECT_FALSE(progress_->progressWindow->isVisible());
    EXPECT_FALSE(progress_->isShowingProgress());
    // A plain field that is read while the window is being set up, so it has to be set before the
    // show.
    progress_->shouldShowOK = true;
    progress_->showProgressUI();
    ASSERT_TRUE(progress_->progressWindow->isVisible());
    ASSERT_FALSE(progress_->OKButton->isHidden());
    press(progress_->OKButton);
    EXPECT_FALSE(progress_->progressWindow->isVisible());
}

TEST_F(OVAsyncProgressViewControllerTest, TheWindowIsDarkAndButtonsWithoutAnAlternateTitleShowTheirTitleInWhite) {
    progress_->showProgressUI();
    const auto& window = *progress_->progressWindow;
    EXPECT_EQ(window.styleMask() & 0x8004u, 0x8004u);
    EXPECT_EQ(window.effectiveAppearance(), ui::Appearance::kVibrantDark);
    const auto& cancel = *progress_->cancelButton;
    // Cancel is given no alternate title and therefore falls back to its own. The colours tell the
    // two states apart: white for the alternate, grey for the normal one.
    EXPECT_EQ(cancel.attributedAlternateTitle().string(), cancel.title());
    ASSERT_FALSE(cancel.attributedAlternateTitle().runs().empty());
    EXPECT_EQ(cancel.attributedAlternateTitle().runs().front().attributes.foregroundColor, colorFFFFFF());
    EXPECT_EQ(cancel.attributedTitle().runs().front().attributes.foregroundColor, colorC3CAD4_2());
    EXPECT_EQ(cancel.cornerRadius(), 5);
}

} // namespace
