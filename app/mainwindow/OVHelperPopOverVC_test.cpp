/*
 * Exercises the pop-over through its real interface: what loading builds, how the layout answers
 * to width, text and the button flag, and how a click reaches the delegate. The layout tests
 * compare frames and heights with each other instead of fixed text sizes, so they do not depend on
 * exact font metrics.
 */
#include "app/mainwindow/OVHelperPopOverVC.h"

#include "app/controls/OVCustomBackgroundView.h"

#include "platform/ui/TextAttributes.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Counts clicks, so a test can tell one call from none or several.
struct Delegate : OVHelperPopOverVCDelegate {
    void popOverActionClicked() override { ++clicks; }
    int clicks = 0;
};

class OVHelperPopOverVCTest : public ui::test::UiTest {};

TEST_F(OVHelperPopOverVCTest, TheInterfaceBuildsTheTextAndButtonOnTheGivenBackground) {
    auto popOver = std::make_shared<OVHelperPopOverVC>();
    // Set before the view exists, so this covers the path where the colour is stored and applied
    // on loading.
    popOver->setBackgroundColor(ui::Color::rgb(249 / 256.0, 249 / 256.0, 249 / 256.0));
    // The first view() call loads the interface, which fills the two outlets checked next.
    ASSERT_TRUE(popOver->view());
    ASSERT_TRUE(popOver->infoLabel);
    ASSERT_TRUE(popOver->actionButton);
    auto* background = dynamic_cast<OVCustomBackgroundView*>(popOver->view().get());
    ASSERT_TRUE(background);
    EXPECT_EQ(background->backgroundColor(), ui::Color::rgb(249 / 256.0, 249 / 256.0, 249 / 256.0));

    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::white(0.0, 0.8);
    popOver->setInfoText(ui::AttributedString("Connect your headphone to experience 3D", attributes));
    popOver->setActionTitle(ui::AttributedString("Learn More", attributes));
    EXPECT_EQ(popOver->infoLabel->attributedStringValue().string(), "Connect your headphone to experience 3D");
    EXPECT_EQ(popOver->actionButton->attributedTitle().string(), "Learn More");
    EXPECT_FALSE(popOver->actionButton->isHidden()) << "the button shows unless told otherwise";

    // Text above button, both inside, for each width the panels use.
    for (const double width : {270.0, 375.0}) {
        // Less the padding of 14 on each side, the text gets 242 and then 347 points to wrap in.
        popOver->layoutForWidth(width);
        const ui::Rect bounds = popOver->view()->bounds();
        EXPECT_EQ(bounds.width(), width);
        EXPECT_EQ(popOver->preferredContentSize(), bounds.size);
        // Coordinates grow upwards in this view, so "above" means that the label's lowest edge is
        // at or over the button's highest.
        const ui::Rect label = popOver->infoLabel->frame();
        const ui::Rect button = popOver->actionButton->frame();
        EXPECT_GE(label.minY(), button.maxY()) << "the text sits above the button";
        EXPECT_TRUE(bounds.contains(label));
        EXPECT_TRUE(bounds.contains(button));
    }
}

TEST_F(OVHelperPopOverVCTest, WithoutAnActionButtonItIsShorterAndLongerTextMakesItTaller) {
    auto popOver = std::make_shared<OVHelperPopOverVC>();
    popOver->setInfoText(ui::AttributedString("Short"));
    // needsActionButton starts as true, so this first height includes the button without asking
    // for it.
    const double withButton = popOver->view()->bounds().height();
    popOver->setNeedsActionButton(false);
    const double without = popOver->view()->bounds().height();
    EXPECT_TRUE(popOver->actionButton->isHidden());
    // The text is unchanged, so the difference is just the button and its gap, 24 + 7 = 31 points.
    EXPECT_LT(without, withButton);

    std::string longText;
    for (int i = 0; i < 12; ++i) {
        longText += "Several words that wrap across the pop-over's width. ";
    }
    // Twelve sentences make 636 characters, which must wrap over many lines. The button stays
    // hidden, so the growth of more than 40 points comes from the text alone.
    popOver->setInfoText(ui::AttributedString(longText));
    EXPECT_GT(popOver->view()->bounds().height(), without + 40);
    EXPECT_TRUE(popOver->view()->bounds().contains(popOver->infoLabel->frame()));
}

TEST_F(OVHelperPopOverVCTest, TheActionButtonTellsTheDelegateWhileItLives) {
    auto popOver = std::make_shared<OVHelperPopOverVC>();
    auto delegate = std::make_shared<Delegate>();
    popOver->setDelegate(delegate);
    // Loading sets the button's target and action; without it the outlet would still be null.
    popOver->loadViewIfNeeded();
    popOver->actionButton->performClick(nullptr);
    EXPECT_EQ(delegate->clicks, 1);
    // An empty weak pointer stands for a delegate that is gone: the click must neither crash nor
    // raise the count.
    popOver->setDelegate(std::weak_ptr<OVHelperPopOverVCDelegate>{});
    popOver->actionButton->performClick(nullptr);
    EXPECT_EQ(delegate->clicks, 1);
}

} // namespace
