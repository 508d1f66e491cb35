/*
 * Checks gradient construction, interpolation and end point geometry by value, and path drawing
 * through the operations a RecordingCanvas logs. Only the drawing test needs a current context;
 * the others call Gradient directly.
 */
#include "platform/ui/Gradient.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Kind = RecordingCanvas::Operation::Kind;

TEST(GradientTest, NeedsTwoStopsAndSpacesColoursEvenly) {
    // One stop is refused by both factories, whether or not it carries a location.
    EXPECT_FALSE(Gradient::withColors({Color::red()}));
    EXPECT_FALSE(Gradient::withColorsAndLocations({{Color::red(), 0.5}}));
    auto three = Gradient::withColors({Color::red(), Color::green(), Color::blue()});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->stops()[1].location, 0.5);
    EXPECT_EQ(three->numberOfColorStops(), 3);
}

TEST(GradientTest, InterpolatesBetweenStopsAndHoldsTheEnds) {
    auto g = Gradient::withColorsAndLocations({{Color::rgb(0, 0, 0), 0.25}, {Color::rgb(1, 0.5, 0, 0.5), 0.75}});
    ASSERT_TRUE(g);
    struct Case {
        double location;
        double red;
        double alpha;
    };
    // Location 0.5 is halfway between the stops at 0.25 and 0.75, so alpha is 1 + (0.5 - 1) * 0.5
    // = 0.75; 0.0 and 1.0 lie outside the stops and take the end colours.
    for (const Case& c : {Case{0.0, 0.0, 1.0}, Case{0.25, 0.0, 1.0}, Case{0.5, 0.5, 0.75}, Case{1.0, 1.0, 0.5}}) {
        Color color = g->interpolatedColorAtLocation(c.location);
        EXPECT_DOUBLE_EQ(color.redComponent(), c.red) << c.location;
        EXPECT_DOUBLE_EQ(color.alphaComponent(), c.alpha) << c.location;
    }
    // Coincident stops of one colour fill evenly everywhere.
    Color fill = Color::rgb(42 / 255.0, 73 / 255.0, 115 / 255.0);
    // With both stops at 0.35, any location meets one of the two end checks, so the interpolation,
    // which would divide by zero, is not reached.
    auto flat = Gradient::withColorsAndLocations({{fill, 0.35}, {fill, 0.35}});
    EXPECT_EQ(flat->interpolatedColorAtLocation(0.0), fill);
    EXPECT_EQ(flat->interpolatedColorAtLocation(0.35), fill);
    EXPECT_EQ(flat->interpolatedColorAtLocation(0.9), fill);
}

TEST(GradientTest, AnglesSpanTheRectangleThroughItsCentre) {
    Rect r(0, 0, 100, 50);
    struct Case {
        double angle;
        Point start;
        Point end;
    };
    // The points are compared exactly, which holds at 90° and 180° because endPointsForRect rounds
    // the direction at quarter turns.
    for (const Case& c : {Case{0, {0, 25}, {100, 25}}, Case{90, {50, 0}, {50, 50}}, Case{180, {100, 25}, {0, 25}}}) {
        auto [start, end] = Gradient::endPointsForRect(r, c.angle);
        EXPECT_EQ(start, c.start) << c.angle;
        EXPECT_EQ(end, c.end) << c.angle;
    }
    // 315°: from the top-left corner's projection to the bottom-right's (y up).
    auto [start, end] = Gradient::endPointsForRect(Rect(0, 0, 10, 10), 315);
    // The half length is 5 * 0.7071 * 2, about 7.07, and each component of the offset is 7.07 *
    // 0.7071 = 5 from the centre (5, 5). The tolerance absorbs the unrounded sine and cosine.
    EXPECT_NEAR(start.x, 0, 1e-9);
    EXPECT_NEAR(start.y, 10, 1e-9);
    EXPECT_NEAR(end.x, 10, 1e-9);
    EXPECT_NEAR(end.y, 0, 1e-9);
}

TEST(GradientTest, DrawingInAPathClipsToItAndSpansItsBounds) {
    RecordingCanvas canvas;
    GraphicsContext context(canvas);
    // drawInPath finds its target through GraphicsContext::current(), so without this scope
    // nothing would be recorded.
    GraphicsContext::Scope scope(context);
    BezierPath path = BezierPath::roundedRect({10, 10, 40, 20}, 6, 6);
    Gradient::fromTo(Color::red(), Color::blue()).drawInPath(path, 0);
    const auto& ops = canvas.operations();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].kind, Kind::Save);
    EXPECT_EQ(ops[1].kind, Kind::Clip);
    EXPECT_EQ(ops[1].path, path);
    EXPECT_EQ(ops[2].kind, Kind::Gradient);
    // The path's bounds are centred on (30, 20) with a half width of 20, giving x from 10 to 50.
    EXPECT_EQ(ops[2].start, Point(10, 20));
    EXPECT_EQ(ops[2].end, Point(50, 20));
    EXPECT_EQ(ops[2].options, Gradient::kDrawsBeforeStartingLocation | Gradient::kDrawsAfterEndingLocation);
    EXPECT_EQ(ops[3].kind, Kind::Restore);
}

} // namespace
} // namespace ui
