/*
 * Checks the help bubble's layout with real text measuring, first on a bare controller and then
 * inside a shown pop-over. The first two tests compare the gap under the help text without and
 * with a note. The last one follows the panels' order, presenting first and giving the texts
 * afterwards, and checks that the same window grows and stays at its button. Positions allow half
 * a point for rounding.
 */
#include "app/devicespanels/OVHelperViewController.h"

#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"

#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using devicespanelstest::DevicesPanelsWorld;

// The gap between the bottom of the help text and the bottom of the pop-over.
double gapBelowHelp(OVHelperViewController& helper) {
    // Converted to the root's coordinates so that both rectangles can be compared directly.
    const ui::Rect help = helper.helpText->convertRectToView(helper.helpText->bounds(), helper.view().get());
    const ui::Rect root = helper.view()->bounds();
    // Unflipped: the bottom is the smaller y.
    return help.minY() - root.minY();
}

TEST(HelperViewControllerTest, WithoutANoteTheHelpTextEndsTwelvePointsAboveTheBottom) {
    DevicesPanelsWorld world;
    // Made by name through the registry, which covers the class registration as well; the other
    // tests construct the controller directly.
    auto helper = ui::ClassRegistry::make<OVHelperViewController>(OVHelperViewController::kNibName);
    ASSERT_NE(helper, nullptr);
    helper->setHelpText("Keeps the balance of the output in the middle while the program runs.", std::nullopt);
    EXPECT_TRUE(helper->noteText->isHidden());
    EXPECT_EQ(helper->noteText->stringValue(), "");
    EXPECT_FALSE(helper->helpBottomSpace->isActive());
    EXPECT_DOUBLE_EQ(helper->helpBottomSpaceToSuperView->constant(), OVHelperViewController::kBottomMarginWithoutNote);
    EXPECT_NEAR(gapBelowHelp(*helper), OVHelperViewController::kBottomMarginWithoutNote, 0.5);
    // A help text laid out with no height could still end 12 points above the bottom, so the gap
    // alone isn't enough.
    EXPECT_GT(helper->helpText->frame().height(), 0);
}

TEST(HelperViewControllerTest, ANoteSitsUnderTheHelpText) {
    DevicesPanelsWorld world;
    auto helper = std::make_shared<OVHelperViewController>();
    helper->setHelpText("Keeps the balance of the output in the middle.", std::string("Needs the virtual device."));
    EXPECT_FALSE(helper->noteText->isHidden());
    EXPECT_EQ(helper->noteText->stringValue(), "Needs the virtual device.");
    EXPECT_TRUE(helper->helpBottomSpace->isActive());
    // The note, its own 12-point margin and the gap of 8 all lie under the help text now, so the
    // distance must exceed 12.
    EXPECT_GT(gapBelowHelp(*helper), OVHelperViewController::kBottomMarginWithoutNote);
    // In unflipped coordinates a lower view has the smaller y: the note's top edge, maxY, must not
    // reach above the help text's bottom edge, minY.
    EXPECT_LT(helper->noteText->frame().maxY(), helper->helpText->frame().minY() + 0.5);
    // The pop-over goes by the preferred size and the layout by the view's frame; if the two
    // differed, the texts would be cut off or leave a gap.
    EXPECT_DOUBLE_EQ(helper->preferredContentSize().height, helper->view()->frame().height());
}

TEST(HelperViewControllerTest, TextsGivenAfterPresentingGrowTheShownPopOverToThem) {
    // Panels present first and give the texts afterwards: directly as a pop-over, or through their controller.
    for (bool throughController : {false, true}) {
        SCOPED_TRACE(throughController ? "presented by a controller" : "a pop-over");
        DevicesPanelsWorld world;
        auto host = std::make_shared<ui::Window>(ui::Rect(200, 200, 320, 120), ui::Window::kTitled);
        auto presenter = std::make_shared<ui::ViewController>();
        presenter->setView(std::make_shared<ui::View>(ui::Rect(0, 0, 320, 120)));
        host->setContentViewController(presenter);
        auto button = std::make_shared<ui::Button>(ui::Rect(20, 40, 24, 24));
        presenter->view()->addSubview(button);
        host->makeKeyAndOrderFront();
        auto helper = std::make_shared<OVHelperViewController>();
        auto popover = std::make_shared<ui::Popover>();
        if (throughController) {
            presenter->presentViewController(helper, button->bounds(), button.get(), ui::RectEdge::MaxX,
                                             ui::Popover::Behavior::Transient);
        } else {
            popover->setContentViewController(helper);
            popover->setAnimates(false);
            popover->showRelativeToRect(button->bounds(), button.get(), ui::RectEdge::MaxX);
        }
        // The view is in a window only once it has been presented. The pointer is kept to
        // recognise that window later.
        ui::Window* bubble = helper->view()->window();
        ASSERT_NE(bubble, nullptr);
        // Measured while both texts are still empty, so the growth below is due to the texts
        // alone.
        const double emptyHeight = bubble->frame().height();

        helper->setHelpText("Keeps the balance of the output in the middle while the program runs, whichever "
                            "device plays and however often the devices change.",
                            std::string("Needs the virtual device."));
        // The texts must resize the bubble that is already shown, not move the view to another
        // window.
        ASSERT_EQ(helper->view()->window(), bubble);
        // The help text is long enough to wrap at the bubble's fixed width; 30 points is far more
        // than rounding could add.
        EXPECT_GT(bubble->frame().height(), emptyHeight + 30);
        EXPECT_NEAR(bubble->frame().height(), helper->preferredContentSize().height, 0.5);
        // Both texts lie inside the bubble, and it still points at the button.
        for (const auto& text : {helper->helpText, helper->noteText}) {
            // A null target view converts to the window's coordinates, which lets both texts be
            // held against the bubble's height.
            const ui::Rect inBubble = text->convertRectToView(text->bounds(), nullptr);
            EXPECT_GE(inBubble.minY(), -0.5);
            EXPECT_LE(inBubble.maxY(), bubble->frame().height() + 0.5);
        }
        // Growing must also place the bubble anew: it stays centred on the button's height with
        // its left edge at the button's right side. Stretched from one corner, it would drift off
        // centre.
        const ui::Rect anchor = button->convertRectToScreen(button->bounds());
        EXPECT_NEAR(bubble->frame().midY(), anchor.midY(), 0.5);
        EXPECT_DOUBLE_EQ(bubble->frame().minX(), anchor.maxX());
        // Each bubble is closed the way it was opened, before its host window goes.
        if (throughController) {
            presenter->dismissViewController(helper);
        } else {
            popover->close();
        }
        host->orderOut();
    }
}

} // namespace
