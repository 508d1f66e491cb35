/*
 * Checks the simpler alert window through its public members: the placement and tags of the
 * buttons, their widths, the answers of a modal run and the colour of the title. Each test gets a
 * window that is already shown, because the views it fills and reads are created when the window
 * loads. The modal test queues its click and its close ahead of the run that will process them.
 */
#include "app/alerts/OVAlertWindowController.h"

#include "app/alerts/testsupport/AlertSession.h"

#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"

namespace {

class OVAlertWindowControllerTest : public alerts::test::AlertSession {
protected:
    static std::shared_ptr<OVAlertWindowController> shown() {
        auto window = std::make_shared<OVAlertWindowController>();
        window->showWindow(nullptr);
        return window;
    }
};

// The first item must be the rightmost one. The expected row width is written as a sum of the real
// button widths, so it does not depend on how wide the font draws the titles. The alternate row
// has no items and therefore keeps just one spacing.
TEST_F(OVAlertWindowControllerTest, DefaultItemsStandFromTheRightWithTheirTags) {
    auto window = shown();
    window->setAlertButtons({"OK", "Cancel"}, {});
    ASSERT_EQ(window->defaultButtons.size(), 2u);
    const auto& ok = window->defaultButtons[0];
    const auto& cancel = window->defaultButtons[1];
    EXPECT_EQ(ok->tag(), 0);
    EXPECT_EQ(cancel->tag(), 1);
    EXPECT_GT(ok->frame().minX(), cancel->frame().maxX());
    const double spacing = window->trailing->constant();
    EXPECT_DOUBLE_EQ(window->alternateButtonContainerWidth->constant(), spacing);
    EXPECT_DOUBLE_EQ(window->defaultButtonContainerWidth->constant(),
                     spacing + ok->frame().width() + spacing + cancel->frame().width() + spacing);
    EXPECT_DOUBLE_EQ(ok->frame().maxX(), window->defaultButtonContainerWidth->constant() - spacing);
}

// Covers both branches of the width rule: "OK" falls back to the minimum of 100, while the long
// title has to get its drawn width plus 20.
TEST_F(OVAlertWindowControllerTest, ButtonsAreAtLeastAHundredWideAndTwentyMoreThanTheirTitle) {
    auto window = shown();
    const std::string longTitle = "Quit and relaunch the application now";
    window->setAlertButtons({"OK", longTitle}, {});
    EXPECT_DOUBLE_EQ(window->defaultButtons[0]->frame().width(), 100.0);
    EXPECT_DOUBLE_EQ(window->defaultButtons[0]->frame().height(), 30.0);
    const double drawn = window->defaultButtons[1]->attributedTitle()
                             .boundingRect({1e6, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin)
                             .width();
    // Guards the next check: at 80 or less the minimum of 100 would decide the width, and the
    // padding would not be tested.
    EXPECT_GT(drawn, 80.0);
    EXPECT_DOUBLE_EQ(window->defaultButtons[1]->frame().width(), drawn + 20.0);
}

TEST_F(OVAlertWindowControllerTest, AlternateTagsFollowTheDefaultOnesAndAnswerTheRun) {
    auto window = shown();
    window->setAlertButtons({"Log In", "Cancel"}, {"Forgot password?"});
    ASSERT_EQ(window->alternateButtons.size(), 1u);
    EXPECT_EQ(window->alternateButtons[0]->tag(), 2);
    // runModal blocks, so the click is queued beforehand, and in the modal panel mode so that it
    // is handled while the run is going on. The tag is 2 because two default items come first.
    fnd::RunLoop::main().perform([&] { window->alternateButtons[0]->performClick(nullptr); },
                                 {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(window->runModal(), 2);
    // The click only starts the fade. The window is hidden and its opacity restored in the fade's
    // completion, which has to have run before the next two checks.
    settle();
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_DOUBLE_EQ(window->window()->alphaValue(), 1.0);
    // Runs the same window a second time, which also shows that an answered window can be used
    // again. Closing it must yield the closed response and not the tag left from the first run.
    fnd::RunLoop::main().perform([&] { window->window()->performClose(); }, {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(window->runModal(), -1000);
}

// Reads the colour from the attributed string, since setAlertTitle puts it there. The first title
// is set with titleColor empty and must keep the colour the field had before.
TEST_F(OVAlertWindowControllerTest, TheTitleTakesTheGivenColourOrKeepsItsOwn) {
    auto window = shown();
    const ui::Color own = window->titleField->textColor();
    window->setAlertTitle("Plain");
    EXPECT_EQ(window->titleField->attributedStringValue().attributesAtIndex(0).foregroundColor, own);
    const ui::Color red = ui::Color::rgb(0.86328125, 0.359375, 0.4765625, 1);
    window->titleColor = red;
    window->setAlertTitle("Coloured");
    EXPECT_EQ(window->titleField->attributedStringValue().attributesAtIndex(0).foregroundColor, red);
    EXPECT_EQ(window->blurView->material(), ui::VisualEffectView::Material::UnderPageBackground);
}

} // namespace
