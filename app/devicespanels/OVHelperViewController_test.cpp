#include "app/devicespanels/OVHelperViewController.h"

#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace {

using devicespanelstest::DevicesPanelsWorld;

// The gap between the bottom of the help text and the bottom of the pop-over.
double gapBelowHelp(OVHelperViewController& helper) {
    const ui::Rect help = helper.helpText->convertRectToView(helper.helpText->bounds(), helper.view().get());
    const ui::Rect root = helper.view()->bounds();
    // Unflipped: the bottom is the smaller y.
    return help.minY() - root.minY();
}

TEST(HelperViewControllerTest, WithoutANoteTheHelpTextEndsTwelvePointsAboveTheBottom) {
    DevicesPanelsWorld world;
    auto helper = ui::ClassRegistry::make<OVHelperViewController>(OVHelperViewController::kNibName);
    ASSERT_NE(helper, nullptr);
    helper->setHelpText("Keeps the balance of the output in the middle while the program runs.", std::nullopt);
    EXPECT_TRUE(helper->noteText->isHidden());
    EXPECT_EQ(helper->noteText->stringValue(), "");
    EXPECT_FALSE(helper->helpBottomSpace->isActive());
    EXPECT_DOUBLE_EQ(helper->helpBottomSpaceToSuperView->constant(), OVHelperViewController::kBottomMarginWithoutNote);
    EXPECT_NEAR(gapBelowHelp(*helper), OVHelperViewController::kBottomMarginWithoutNote, 0.5);
    EXPECT_GT(helper->helpText->frame().height(), 0);
}

TEST(HelperViewControllerTest, ANoteSitsUnderTheHelpText) {
    DevicesPanelsWorld world;
    auto helper = std::make_shared<OVHelperViewController>();
    helper->setHelpText("Keeps the balance of the output in the middle.", std::string("Needs the virtual device."));
    EXPECT_FALSE(helper->noteText->isHidden());
    EXPECT_EQ(helper->noteText->stringValue(), "Needs the virtual device.");
    EXPECT_TRUE(helper->helpBottomSpace->isActive());
    EXPECT_GT(gapBelowHelp(*helper), OVHelperViewController::kBottomMarginWithoutNote);
    EXPECT_LT(helper->noteText->frame().maxY(), helper->helpText->frame().minY() + 0.5);
    EXPECT_DOUBLE_EQ(helper->preferredContentSize().height, helper->view()->frame().height());
}

} // namespace
