/*
 * Checks the drawn panel by recording its canvas operations and comparing their order, paints and
 * path points, and by asking outline directly for each arrow type. The last test opens the tooltip
 * controller's window to check where it is placed and how its texts are joined; that one runs on
 * the UiTest fixture.
 */
#include "app/controls/OVCustomPopOverView.h"
#include "app/controls/OVCustomToolTipWC.h"
#include "app/controls/OVPopOverView.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

std::vector<ui::RecordingCanvas::Operation> draw(ui::View& view) {
    return controls::test::recordDrawing(view);
}

// Bounds of 200 × 120 inset by the default thickness of 1 start at (1, 1). The default arrow is 30
// wide and 14 high, which puts its base at y 15.
TEST(OVCustomPopOverViewTest, TheDefaultDownArrowCrossesBackFromTheFixedJoin) {
    OVCustomPopOverView panel({0, 0, 200, 120});
    auto ops = draw(panel);
    std::vector<Kind> kinds;
    for (const auto& op : ops) {
        kinds.push_back(op.kind);
    }
    // Stroked first, then clipped and filled inside the same outline: only the outer half of the border shows.
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::Save, Kind::Stroke, Kind::ResetClip, Kind::Clip, Kind::Fill, Kind::Restore}));
    const auto& stroke = ops[1];
    EXPECT_EQ(stroke.path.lineWidth(), 1.0);
    // 112 / 256 is exactly 0.4375, so the colours can be compared without a tolerance.
    EXPECT_EQ(stroke.paint.color, ui::Color::rgb(0.4375, 0.4375, 0.4375));
    EXPECT_EQ(ops[4].paint.color, ui::Color::black());
    const auto& e = stroke.path.elements();
    // Eleven elements come from outline and one from closePath. This is an ASSERT because the
    // indexes below would run past the end of a shorter list.
    ASSERT_EQ(e.size(), 12u);
    EXPECT_EQ(e[0].points[0], ui::Point(10, 1));   // the tip on the inset bottom edge
    EXPECT_EQ(e[1].points[0], ui::Point(25, 15));  // half the arrow's width to the right, on the base
    EXPECT_EQ(e[10].points[0], ui::Point(47, 15)); // the join: 46 from the inset left edge, right of the tip
    EXPECT_EQ(e[11].type, ui::BezierPath::ElementType::ClosePath);
}

TEST(OVCustomPopOverViewTest, ArrowsByEdge) {
    struct Case {
        OVArrowType type;
        ui::Point tip;
        ui::Point leftFoot;
    };
    // Bounds 200 × 120 inset by 2: x 2…198, y 2…118; arrow 20 wide, 10 high, tip at x 100.
    const Case cases[] = {
        {OVArrowType::upArrow, {100, 118}, {90, 108}},
        {OVArrowType::upCentreArrow, {100, 118}, {90, 108}},
        {OVArrowType::downArrow, {100, 2}, {48, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        OVCustomPopOverView panel({0, 0, 200, 120});
        panel.line_thickness = 2;
        panel.arrow_width = 20;
        panel.arrow_height = 10;
        panel.arrowX = 100;
        panel.arrowType = c.type;
        // Taken directly, the outline is still open, and its last element is the line to the left
        // foot. For the up arrows that is x 100 - 20 / 2 = 90 and y 118 - 10 = 108; for the down
        // arrow x 2 + 46 = 48 and y 2 + 10 = 12.
        ui::BezierPath outline = panel.outline();
        ASSERT_EQ(outline.elementCount(), 11u);
        EXPECT_EQ(outline.elementAt(0).points[0], c.tip);
        EXPECT_EQ(outline.elementAt(10).points[0], c.leftFoot);
    }
    for (OVArrowType side : {OVArrowType::leftArrow, OVArrowType::rightArrow}) {
        OVCustomPopOverView panel({0, 0, 200, 120});
        panel.arrowType = side;
        // Drawing operations may still be recorded for a side arrow, but each must carry an empty
        // path.
        for (const auto& op : draw(panel)) {
            EXPECT_TRUE(op.path.isEmpty()) << static_cast<int>(op.kind);
        }
    }
    EXPECT_EQ(sizeof(OVArrowType), 1u);
    EXPECT_EQ(OVPopOverView().backgroundColor(), themeColor242629());
}

class OVCustomToolTipTest : public ui::test::UiTest {};

TEST_F(OVCustomToolTipTest, TheTipHangsBelowThePointAndShowsItsTexts) {
    OVCustomToolTipWC controller;
    controller.showToolTip({300, 200});
    ASSERT_TRUE(controller.window());
    ASSERT_TRUE(controller.customToolTipVC);
    double h = controller.window()->frame().height();
    // y grows upwards: the window's top edge lies 20 points under the given point, whatever its
    // height.
    EXPECT_EQ(controller.window()->frame().origin, ui::Point(300, 200 - h - 20));
    EXPECT_TRUE(controller.window()->isVisible());
    // Near the bottom of the screen it is not pulled back up.
    controller.showToolTip({300, 5});
    // By the same rule the bottom edge is at 5 - h - 20, which is below zero for any height.
    EXPECT_LT(controller.window()->frame().minY(), 0);

    struct Case {
        std::optional<std::string> description;
        std::optional<std::string> hotKey;
        const char* shown;
    };
    const Case cases[] = {
        {"Volume boost", " (\u2318B)", "Volume boost (\u2318B)"},
        {std::nullopt, "\u2318B", "\u2318B"},
        {"Volume boost", std::nullopt, "Volume boost"},
        {std::nullopt, std::nullopt, ""},
    };
    // The two parts are joined as they are: the space and brackets of the first case belong to the
    // hot key string, and an absent part adds nothing.
    for (const Case& c : cases) {
        OVToolTip tip;
        tip.tipDescription = c.description;
        tip.hotKeyString = c.hotKey;
        controller.customToolTipVC->updateToolTip(tip);
        EXPECT_EQ(controller.customToolTipVC->tipLabel1->stringValue(), c.shown);
    }
}

} // namespace
