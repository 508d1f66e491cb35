/*
 * Records what the custom-drawn views paint and compares the order of the operations, their paths
 * and their colours with the expected ones. Each test goes through draw(), which turns a view into
 * a list of operations; kinds() reduces that list to its sequence, and first() picks out one
 * operation to inspect. The list is a snapshot, so a view changed by a setter has to be drawn
 * again before it is checked. The last two tests run in an application fixture, where a display
 * setting can be changed.
 */
#include "app/controls/OVBackgroundView.h"
#include "app/controls/OVBorderedView.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomImageView.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVGradientView.h"
#include "app/controls/OVHorizontalLine.h"
#include "app/controls/OVLinearGradientView.h"
#include "app/controls/OVRoundCorneredLinearGradientView.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/OVSmoothColorBorderView.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/controls/OVVibrantColorView.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using Op = ui::RecordingCanvas::Operation;

std::vector<Op> draw(ui::View& view) {
    return controls::test::recordDrawing(view);
}

// Keeps the order and the repeats, so a comparison checks the whole sequence and not just which
// kinds occur.
std::vector<Kind> kinds(const std::vector<Op>& ops) {
    std::vector<Kind> out;
    for (const Op& op : ops) {
        out.push_back(op.kind);
    }
    return out;
}

// A copy, so that it may be taken from the operations of a drawing that is gone.
Op first(const std::vector<Op>& ops, Kind kind) {
    for (const Op& op : ops) {
        if (op.kind == kind) {
            return op;
        }
    }
    // ADD_FAILURE marks the test as failed without leaving the function, which the ASSERT macros
    // cannot do in one that returns a value. The default operation lets the caller go on.
    ADD_FAILURE() << "no operation of kind " << static_cast<int>(kind);
    return {};
}

TEST(OVDrawnViewsTest, BorderViewsClipFillAndStrokeAsTheyAreMeantToShow) {
    // The plain border strokes under its own clip, so only the inner half of the 1-point line shows, and ignores
    // its stroke flag and width.
    OVColorBorderView border({0, 0, 40, 30});
    // Both setters get values that would show if they counted: the width would be 5 instead of 1,
    // and Stroke would be missing from the list.
    border.setStrokeWidth(5);
    border.setCanDrawStroke(false);
    auto ops = draw(border);
    EXPECT_EQ(kinds(ops), (std::vector<Kind>{Kind::Save, Kind::Clip, Kind::Fill, Kind::Stroke, Kind::Restore}));
    ui::BezierPath plate = ui::BezierPath::roundedRect({0, 0, 40, 30}, 10, 10);
    EXPECT_EQ(first(ops, Kind::Clip).path, plate);
    EXPECT_EQ(first(ops, Kind::Fill).paint.color, ui::Color::black());
    EXPECT_EQ(first(ops, Kind::Stroke).path.lineWidth(), 1.0);
    EXPECT_EQ(first(ops, Kind::Stroke).paint.color, ui::Color::whiteColor());

    // The smooth one draws no border until asked, then strokes it whole, outside the clip.
    OVSmoothColorBorderView smooth({0, 0, 40, 30});
    EXPECT_EQ(kinds(draw(smooth)),
              (std::vector<Kind>{Kind::Save, Kind::Save, Kind::Clip, Kind::Fill, Kind::Restore, Kind::Restore}));
    smooth.setCanDrawStroke(true);
    ops = draw(smooth);
    // The inner Save and Restore enclose just the clip and the fill. Stroke comes after the inner
    // Restore, when the clip is gone, and before the outer one, which undoes the rest.
    EXPECT_EQ(kinds(ops), (std::vector<Kind>{Kind::Save, Kind::Save, Kind::Clip, Kind::Fill, Kind::Restore,
                                             Kind::Stroke, Kind::Restore}));
    EXPECT_EQ(first(ops, Kind::Fill).paint.color, ui::Color::clear());
    EXPECT_EQ(first(ops, Kind::Stroke).path.lineWidth(), 0.5);
    // One point in from each side of the 40 by 30 view: 40 − 2 = 38 and 30 − 2 = 28. The 0.5-point
    // line therefore stays inside the bounds without a clip.
    EXPECT_EQ(first(ops, Kind::Stroke).path.bounds(), ui::Rect(1, 1, 38, 28));

    // The bordered view: an inset plain fill and a dashed rounded border, with no state of its own saved.
    OVBorderedView bordered({0, 0, 40, 30});
    ops = draw(bordered);
    EXPECT_EQ(kinds(ops), (std::vector<Kind>{Kind::Fill, Kind::Stroke}));
    EXPECT_EQ(first(ops, Kind::Fill).path, ui::BezierPath::rect({1, 1, 38, 28}));
    EXPECT_EQ(first(ops, Kind::Fill).paint.color, themeColor111112());
    Op dashed = first(ops, Kind::Stroke);
    EXPECT_EQ(dashed.path.lineDash(), (std::vector<double>{8, 2}));
    EXPECT_EQ(dashed.path.lineWidth(), 2.0);
    EXPECT_EQ(dashed.paint.color, themeColor171717());
}

TEST(OVDrawnViewsTest, TheBubbleArrowIsNotClampedAndNoArrowMeansNothingDrawn) {
    OVBackgroundView bubble({0, 0, 200, 100});
    auto ops = draw(bubble);
    // A named copy, because the elements read below belong to its path and must last to the end of
    // the test.
    Op fill = first(ops, Kind::Fill);
    const auto& e = fill.path.elements();
    // ASSERT and not EXPECT: elements up to index 10 are read below, and a shorter path would be
    // read past its end.
    ASSERT_EQ(e.size(), 12u);
    // Inset bounds 1…199 × 1…99; the edge under the arrow at 99 − 14 = 85.
    EXPECT_EQ(e[0].points[0], ui::Point(0, 99));  // the tip, at the default arrowX 0
    EXPECT_EQ(e[1].points[0], ui::Point(15, 85)); // the arrow's right foot
    // points[0] is the end of the curve and the other two are its controls. The corner is at (199,
    // 85), so the curve ends 20 points along the side, at 85 − 20 = 65.
    EXPECT_EQ(e[3].type, ui::BezierPath::ElementType::CurveTo);
    EXPECT_EQ(e[3].points[0], ui::Point(199, 65));        // 20-point corner
    EXPECT_EQ(e[3].points[1], e[3].points[2]);            // both controls on the corner
    // The feet lie 15 points either side of arrowX, so 0 − 15 = −15. An arrow held within the
    // bounds would start at 1 or more.
    EXPECT_EQ(e[10].points[0], ui::Point(-15, 85));       // left foot, outside the view
    EXPECT_EQ(first(ops, Kind::Clip).path.elements(), e); // set as the clip
    // ResetClip before Clip makes the bubble replace the clip in force instead of being
    // intersected with it; Restore brings the former clip back.
    EXPECT_EQ(kinds(ops), (std::vector<Kind>{Kind::Save, Kind::ResetClip, Kind::Clip, Kind::Fill, Kind::Restore}));

    bubble.setShouldUseArrow(false);
    // Empty means that not even a Save and Restore pair is recorded.
    EXPECT_TRUE(draw(bubble).empty());
}

TEST(OVDrawnViewsTest, LinesSitWhereTheProductDrawsThem) {
    // 0.1 stored as a float and widened to double. It differs from the double 0.1 from the ninth
    // decimal on, so the expected points are built from this value.
    const double inset = 0.10000000149011612;
    OVHorizontalOnePixelLine horizontal({0, 0, 120, 10});
    Op h = first(draw(horizontal), Kind::Stroke);
    // At about y 9.9 a 0.5-point line covers 9.65 to 10.15, so its outermost 0.15 falls beyond the
    // 10-point view.
    EXPECT_EQ(h.path.elements().front().points[0], ui::Point(0, 10 - inset));
    EXPECT_EQ(h.path.elements().back().points[0], ui::Point(120, 10 - inset));
    EXPECT_EQ(h.path.lineWidth(), 0.5);
    EXPECT_EQ(h.paint.color, ui::Color::whiteColor().withAlphaComponent(0.1));

    OVVerticalOnePixelLine vertical({0, 0, 6, 80});
    Op v = first(draw(vertical), Kind::Stroke);
    // The same inset taken from the width: x is about 5.9 from one end of the view to the other.
    EXPECT_EQ(v.path.elements().front().points[0], ui::Point(6 - inset, 0));
    EXPECT_EQ(v.path.elements().back().points[0], ui::Point(6 - inset, 80));

    // A band as thick as the view on its bottom edge: half of it shows. No colour, no band.
    OVHorizontalLine band({0, 0, 90, 4});
    EXPECT_TRUE(draw(band).empty());
    band.setLineColor(ui::Color::red());
    Op b = first(draw(band), Kind::Stroke);
    // Centred on y 0, a 4-point line covers −2 to 2, of which the view holds 0 to 2.
    EXPECT_EQ(b.path.lineWidth(), 4.0);
    EXPECT_EQ(b.path.elements().back().points[0], ui::Point(90, 0));
}

TEST(OVDrawnViewsTest, GradientViewsUseTheirStopsAndSkipWhatMakesNoGradient) {
    OVLinearGradientView linear({0, 0, 50, 50});
    Op ramp = first(draw(linear), Kind::Gradient);
    ASSERT_EQ(ramp.stops.size(), 2u);
    // With the first stop at 0.55 the first colour stays flat up to there, and the blend takes up
    // the remaining 45 per cent.
    EXPECT_EQ(ramp.stops[0], (ui::Gradient::Stop{ui::Color::rgb(0.05078125, 0.05078125, 0.0625), 0.55}));
    EXPECT_EQ(ramp.stops[1], (ui::Gradient::Stop{ui::Color::rgb(0.2734375, 0.0625, 0.14453125), 1.0}));

    OVRoundCorneredLinearGradientView rounded({0, 0, 50, 50});
    auto ops = draw(rounded);
    // Unlike the view above, this one blends over its whole length.
    EXPECT_EQ(first(ops, Kind::Gradient).stops[0].location, 0.0);
    EXPECT_EQ(first(ops, Kind::Clip).path, ui::BezierPath::roundedRect({0, 0, 50, 50}, 6, 6));

    OVGradientView gradient({0, 0, 50, 50});
    gradient.setColors({ui::Color::red()});
    // One colour gives no gradient, so the state is saved and restored with nothing drawn between.
    EXPECT_EQ(kinds(draw(gradient)), (std::vector<Kind>{Kind::Save, Kind::Restore}));
}

// A suite name of its own, since GoogleTest does not let TEST and TEST_F share one.
class OVDrawnViewsAppTest : public ui::test::UiTest {};

TEST_F(OVDrawnViewsAppTest, FillsOfThePlainViews) {
    OVVibrantColorView vibrant({0, 0, 30, 30});
    // With no background set, the fill falls back to the secondary label colour at half strength.
    EXPECT_EQ(first(draw(vibrant), Kind::Fill).paint.color, ui::Color::secondaryLabel().withAlphaComponent(0.5));
    vibrant.setBackgroundColor(ui::Color::blue());
    EXPECT_EQ(first(draw(vibrant), Kind::Fill).paint.color, ui::Color::blue());
    EXPECT_TRUE(vibrant.allowsVibrancy());
    // The same view is asked again after the change, so an answer fixed at construction would fail
    // here.
    app().setAccessibilityDisplayShouldReduceTransparency(true);
    EXPECT_FALSE(vibrant.allowsVibrancy());

    OVCustomView custom({0, 0, 30, 30});
    EXPECT_EQ(first(draw(custom), Kind::Fill).paint.color, themeColor2E3139());
}

TEST_F(OVDrawnViewsAppTest, TheImagePlateCoversTheImageViewsDrawingThenCentresTheImageAtItsSize) {
    OVCustomImageView view({0, 0, 40, 30});
    // This scaling may stretch the image view's own drawing; the centred image must keep its 60 by
    // 50 size regardless.
    view.setImageScaling(ui::ImageScaling::AxesIndependently);
    view.setImage(ui::Image::blank({60, 50}));
    auto ops = draw(view);
    // Pointers into ops, which must not grow or be reassigned while they are in use.
    std::vector<const Op*> images;
    // The list's size stands for "not found", which the ASSERT_LT below turns into a failure
    // before ops[plate] is read.
    size_t plate = ops.size();
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == Kind::Image) {
            images.push_back(&ops[i]);
        }
        if (ops[i].kind == Kind::Fill && ops[i].paint.color == color373F4B()) {
            plate = i;
        }
    }
    ASSERT_EQ(images.size(), 2u); // the image view's own, then the centred one over the plate
    ASSERT_LT(plate, ops.size());
    // Pointers into one vector compare in index order, so a smaller address means drawn earlier.
    EXPECT_LT(images[0], &ops[plate]);
    EXPECT_GT(images[1], &ops[plate]);
    // Centring gives (40 − 60) / 2 = −10 across and (30 − 50) / 2 = −10 up.
    EXPECT_EQ(images[1]->rect, ui::Rect(-10, -10, 60, 50)); // larger than the view: negative offsets, clipped
    EXPECT_EQ(first(ops, Kind::Clip).path, ui::BezierPath::roundedRect({0, 0, 40, 30}, 4, 4));
}

} // namespace
