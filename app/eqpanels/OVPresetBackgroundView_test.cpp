/*
 * Records the view's drawing and checks that one fill in the expected colour happens after a
 * rounded clip.
 */
#include "app/eqpanels/OVPresetBackgroundView.h"

#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

class OVPresetBackgroundViewTest : public ui::test::UiTest {};

TEST_F(OVPresetBackgroundViewTest, FillsItsRoundedBoundsWithTheHeadersColour) {
    OVPresetBackgroundView view({0, 0, 300, 40});
    const auto ops = controls::test::recordDrawing(view);
    bool clipped = false;
    int fills = 0;
    for (const auto& op : ops) {
        if (op.kind == Kind::Clip) {
            // With a radius of 6 the corner arc is centred at (6, 6); (0.5, 0.5) lies about 7.8
            // away, so it is outside, while (150, 20) is the middle of the view.
            clipped = op.path.bounds() == view.bounds() && !op.path.containsPoint({0.5, 0.5}) &&
                      op.path.containsPoint({150, 20});
        }
        if (op.kind == Kind::Fill) {
            ++fills;
            EXPECT_TRUE(clipped) << "the corners stay clear";
            EXPECT_EQ(op.paint.color, ui::Color::rgb(0.1796875, 0.19140625, 0.22265625));
            EXPECT_EQ(op.path.bounds(), view.bounds());
        }
    }
    EXPECT_EQ(fills, 1);
}

} // namespace
