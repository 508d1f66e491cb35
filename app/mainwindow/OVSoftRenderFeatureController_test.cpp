/*
 * Checks the controller's view on its own and as the routing hands it out: the label must sit
 * directly in the view, showing the description or, without one, the controller's name.
 */
#include "app/mainwindow/OVSoftRenderFeatureController.h"

#include "app/mainwindow/OVMainContentRouting.h"

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

TEST(OVSoftRenderFeatureControllerTest, ItsViewHoldsTheDescriptionLabelTheHostFills) {
    auto controller = std::make_shared<OVSoftRenderFeatureController>();
    // The view is asked for before the label is read, since loadView creates the label and the
    // field is null until then.
    auto view = controller->view();
    ASSERT_TRUE(view);
    ASSERT_TRUE(controller->descriptionLabel);
    const auto& subviews = view->subviews();
    EXPECT_NE(std::find(subviews.begin(), subviews.end(), controller->descriptionLabel), subviews.end());
}

TEST(OVSoftRenderFeatureControllerTest, TheContentsIntroductionShowsTheDescriptionOrTheControllersName) {
    struct Case {
        std::optional<std::string> description;
        std::string shown;
    };
    OVMainContentRouting::setShared(nullptr);
    for (const Case& c : {Case{"Introducing Soft Rendering.", "Introducing Soft Rendering."},
                          Case{std::nullopt, "OVSoftRenderFeatureController"}}) {
        auto view = OVMainContentRouting::shared().makeSoftRenderFeatureView(c.description);
        ASSERT_TRUE(view);
        // The count is asserted first so that taking the label by index 0 cannot run past the end.
        ASSERT_EQ(view->subviews().size(), 1u);
        auto label = std::dynamic_pointer_cast<ui::TextField>(view->subviews()[0]);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->stringValue(), c.shown);
    }
}

} // namespace
