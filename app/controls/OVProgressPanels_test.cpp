/*
 * Loads the progress panels, puts them in a real window and checks which block shows, which
 * spinner turns and how message, gap and colour arrive. Time comes from the test clock, so the
 * spinner's start delay passes without waiting. Most tests set the controller's properties first
 * and load afterwards, since loading is when they are read.
 */
#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVHorizontalStoreProgressController.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVInDeterminateProgressVC.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/testsupport/TextContrast.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A spinner counts as turning when its picture's layer holds the animation under the spinner's
// key. A missing spinner, picture or layer counts as not turning.
bool spins(const OVInDeterminateCircularProgress* indicator) {
    auto picture = indicator ? indicator->progressImageView() : nullptr;
    return picture && picture->layer() &&
           picture->layer()->animationForKey(OVInDeterminateCircularProgress::kAnimationKey) != nullptr;
}

class OVProgressPanelsTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 500, 400), ui::Window::kTitled);
        window_->makeKeyAndOrderFront();
    }
    // The owner's steps: load, cover the host, show.
    void show(ui::ViewController& panel) {
        panel.view()->setFrame(window_->contentView()->bounds());
        window_->contentView()->addSubview(panel.view());
        // The animation begins only after the start delay; without this step a panel just shown
        // would not be turning yet.
        clock_->advance(OVInDeterminateCircularProgress::kStartDelay);
    }

    std::shared_ptr<ui::Window> window_;
};

// Runs the same steps with an empty and a real message, and expects the visible block and the
// active spinner to change together.
TEST_F(OVProgressPanelsTest, TheMessageChoosesTheLayoutAndTheSpinnerThatTurnsWhileShown) {
    for (const char* message : {"", "Installing"}) {
        auto panel = std::make_shared<OVProgressController>();
        panel->message = message;
        panel->loadCustomNib();
        show(*panel);
        bool withMessage = *message != '\0';
        EXPECT_EQ(panel->progressView->isHidden(), withMessage);
        EXPECT_EQ(panel->progressViewWithMessage->isHidden(), !withMessage);
        auto* active = withMessage ? panel->progressIndicatorWithMessage.get() : panel->progressIndicator.get();
        EXPECT_EQ(panel->getActiveProgressIndicator(), active);
        EXPECT_TRUE(spins(active)) << message;
        // Leaving the window is what stops the spin; the test does not call the spinner itself.
        panel->view()->removeFromSuperview();
        EXPECT_FALSE(spins(active)) << "off screen the spin stops";
    }
}

TEST_F(OVProgressPanelsTest, TheMessageIsCentredSystemTextThickenedByANegativeStroke) {
    OVProgressController panel;
    panel.message = "Installing";
    // The message has to be set before this call, which turns it into the field's styled text.
    panel.loadCustomNib();
    auto text = panel.progressMessage->attributedStringValue();
    EXPECT_EQ(text.string(), "Installing");
    ASSERT_FALSE(text.runs().empty());
    const auto& attributes = text.runs().front().attributes;
    EXPECT_EQ(attributes.font, ui::Font::systemFont(13));
    EXPECT_EQ(attributes.strokeWidth, -3.0);
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->alignment(), ui::TextAlignment::Center);
    ASSERT_TRUE(attributes.foregroundColor) << "the field alone would draw it black on the dark overlay";
    EXPECT_EQ(*attributes.foregroundColor, OVThemeColor::settingsText());
    // The overlay is laid over black first, which gives the backdrop the text is measured against.
    // A ratio of 4.5 to 1 is the WCAG minimum for normal text.
    const ui::Color overlay = controls::test::composite(progressOverlayColor(), ui::Color::black());
    EXPECT_GE(controls::test::contrastRatio(*attributes.foregroundColor, overlay), 4.5);
}

TEST_F(OVProgressPanelsTest, GapAndColourApplyAtLoadingOnly) {
    OVProgressController loaded;
    loaded.backgroundColor = ui::Color::red();
    loaded.loadCustomNib();
    // The gap was left at its default of 0, and loading writes that over the file's 20.
    EXPECT_EQ(loaded.defaultVersionBottomSpacing->constant(), 0);
    EXPECT_EQ(loaded.messageVersionBottomSpacing->constant(), 0);
    EXPECT_EQ(loaded.customBackgroundView->backgroundColor(), ui::Color::red());
    loaded.backgroundColor = ui::Color::blue();
    // The background got its colour at loading, so the later change to blue does not reach it.
    EXPECT_EQ(loaded.customBackgroundView->backgroundColor(), ui::Color::red());

    // Loaded the ordinary way: the interface file's gaps, the overlay colour.
    OVProgressController ordinary(OVProgressController::kNibName);
    // This way does not pass through loadCustomNib, so nothing replaces the file's gaps.
    ordinary.loadViewIfNeeded();
    EXPECT_GT(ordinary.defaultVersionBottomSpacing->constant(), 0);
    EXPECT_EQ(ordinary.customBackgroundView->backgroundColor(), progressOverlayColor());
    // No message was set, and applyLayout, run from viewDidLoad, has hidden the message block.
    EXPECT_TRUE(ordinary.progressViewWithMessage->isHidden());
}

TEST_F(OVProgressPanelsTest, TheStorePanelWithoutAMessageShowsOnlyItsBackground) {
    for (const char* message : {"", "Signing out"}) {
        auto panel = std::make_shared<OVHorizontalStoreProgressController>();
        panel->message = message;
        panel->loadCustomNib();
        show(*panel);
        bool withMessage = *message != '\0';
        // With the empty message this block is hidden too, while the background keeps the overlay
        // colour in both rounds.
        EXPECT_EQ(panel->progressViewWithMessage->isHidden(), !withMessage) << message;
        EXPECT_EQ(panel->customBackgroundView->backgroundColor(), progressOverlayColor());
        panel->view()->removeFromSuperview();
    }
}

TEST_F(OVProgressPanelsTest, TheBareSpinnerStopsOnRequest) {
    auto spinner = std::make_shared<OVInDeterminateProgressVC>();
    spinner->view()->setFrameOrigin({20, 20});
    window_->contentView()->addSubview(spinner->view());
    // The spinner is started by hand here, so that the stop request below has something to end.
    spinner->progressIndicator->startAnimation();
    clock_->advance(OVInDeterminateCircularProgress::kStartDelay);
    ASSERT_TRUE(spins(spinner->progressIndicator.get()));
    spinner->stopProgressAnimation();
    EXPECT_FALSE(spins(spinner->progressIndicator.get()));
    OVInDeterminateProgressVC bare;
    // Takes the spinner away to show that a stop request copes with having none.
    bare.progressIndicator.reset();
    bare.stopProgressAnimation(); // nothing to stop
}

} // namespace
