/*
 * Checks path building, arc direction, bounds, hit testing and stroke outlines with small shapes
 * whose results can be worked out by hand. Elements are compared by index and type, so the tests
 * also fix the order in which the builders store them. Stroke outlines are probed with
 * containsPoint() just inside and just outside the expected edge, which makes those tests depend
 * on flattening and the winding rule as well.
 */
#include "platform/ui/BezierPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

using Type = BezierPath::ElementType;

void expectNear(Point a, Point b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(BezierPathTest, RectAndRoundedRectElements) {
    BezierPath rect = BezierPath::rect({1, 2, 10, 20});
    ASSERT_EQ(rect.elementCount(), 5u);
    EXPECT_EQ(rect.elementAt(0).points[0], Point(1, 2));
    EXPECT_EQ(rect.elementAt(2).points[0], Point(11, 22));
    EXPECT_EQ(rect.elementAt(4).type, Type::ClosePath);
    EXPECT_EQ(rect.lineWidth(), 1.0);

    // Each radius is cut down to half its side: on a 20 × 10 rectangle 8 stays 8 across and becomes 5 upward.
    BezierPath rounded = BezierPath::roundedRect({0, 0, 20, 10}, 8, 8);
    EXPECT_EQ(rounded.elementAt(0).points[0], Point(8, 0));
    EXPECT_EQ(rounded.elementAt(2).points[0], Point(20, 5));
    EXPECT_EQ(rounded.bounds(), Rect(0, 0, 20, 10));
    // Zero radii take the appendRect() route, so the two paths match element by element and not
    // just in shape.
    EXPECT_EQ(BezierPath::roundedRect({0, 0, 20, 10}, 0, 0), BezierPath::rect({0, 0, 20, 10}));
}

TEST(BezierPathTest, ArcsFollowDirectionAndJoinTheCurrentPoint) {
    // A quarter arc clockwise from 180° to 90° around (5, 5): from the left point up to the top point.
    BezierPath p;
    p.moveTo({0, 0});
    p.appendArc({5, 5}, 5, 180, 90, true);
    // The move, the joining line to (0, 5) and one curve, as the sweep of -90 fits in a single
    // segment.
    ASSERT_EQ(p.elementCount(), 3u);
    EXPECT_EQ(p.elementAt(1).type, Type::LineTo);
    expectNear(p.elementAt(1).points[0], {0, 5});
    EXPECT_EQ(p.elementAt(2).type, Type::CurveTo);
    expectNear(p.elementAt(2).points[0], {5, 10});
    Rect b = p.bounds();
    EXPECT_NEAR(b.maxY(), 10, 1e-9);

    // Counter-clockwise from 0° to 270° goes the long way round: three segments.
    BezierPath ccw;
    ccw.appendArc({0, 0}, 1, 0, 270);
    EXPECT_EQ(ccw.elementAt(0).type, Type::MoveTo);
    EXPECT_EQ(ccw.elementCount(), 4u);
    expectNear(ccw.currentPoint(), {0, -1});
    // Clockwise from 0° to 270° is a quarter.
    BezierPath cw;
    cw.appendArc({0, 0}, 1, 0, 270, true);
    // The sweep of 270 becomes -90 when clockwise, so one curve follows the MoveTo.
    EXPECT_EQ(cw.elementCount(), 2u);
}

TEST(BezierPathTest, BoundsFollowCurvesNotControlPoints) {
    BezierPath oval = BezierPath::oval({10, 20, 30, 40});
    Rect b = oval.bounds();
    EXPECT_NEAR(b.minX(), 10, 1e-9);
    EXPECT_NEAR(b.maxY(), 60, 1e-9);
    BezierPath bump;
    bump.moveTo({0, 0});
    bump.curveTo({10, 0}, {0, 10}, {10, 10});
    // The y values 0, 10, 10, 0 peak at t = 0.5 with 0.75 · 10 = 7.5.
    EXPECT_NEAR(bump.bounds().height(), 7.5, 1e-9);
    EXPECT_EQ(bump.controlPointBounds(), Rect(0, 0, 10, 10));
}

TEST(BezierPathTest, ContainsPointByWindingRule) {
    BezierPath ring = BezierPath::rect({0, 0, 10, 10});
    ring.appendRect({3, 3, 4, 4}); // same direction: the hole is filled under non-zero
    EXPECT_TRUE(ring.containsPoint({5, 5}));
    ring.setWindingRule(BezierPath::WindingRule::EvenOdd);
    // The ray from the centre crosses the right side of both rectangles, and two crossings count
    // as outside.
    EXPECT_FALSE(ring.containsPoint({5, 5}));
    EXPECT_TRUE(ring.containsPoint({1, 1}));
    EXPECT_FALSE(ring.containsPoint({11, 5}));
}

TEST(BezierPathTest, DrawingAfterCloseStartsAtTheClosedSubpath) {
    BezierPath p;
    p.moveTo({1, 1});
    p.lineTo({5, 1});
    p.closePath();
    p.relativeLineTo({0, 4});
    // Move, line and close, then the MoveTo put in by the line after the close, and that line
    // itself.
    ASSERT_EQ(p.elementCount(), 5u);
    EXPECT_EQ(p.elementAt(3).type, Type::MoveTo);
    EXPECT_EQ(p.elementAt(3).points[0], Point(1, 1));
    EXPECT_EQ(p.currentPoint(), Point(1, 5));
    p.transform(AffineTransform::translation(10, 0));
    EXPECT_EQ(p.currentPoint(), Point(11, 5));
}

TEST(BezierPathTest, StrokedOutlineCoversHalfTheWidthEachSide) {
    BezierPath line;
    line.moveTo({0, 0});
    line.lineTo({10, 0});
    line.setLineWidth(4);
    BezierPath outline = line.strokedOutline();
    // Width 4 reaches 2 to each side, so 1.9 is covered and 2.1 is not.
    EXPECT_TRUE(outline.containsPoint({5, 1.9}));
    EXPECT_TRUE(outline.containsPoint({5, -1.9}));
    EXPECT_FALSE(outline.containsPoint({5, 2.1}));
    EXPECT_FALSE(outline.containsPoint({-0.5, 0})); // butt cap
    line.setLineCapStyle(BezierPath::LineCap::Square);
    // The square cap moves the line's start from x = 0 to x = -2.
    EXPECT_TRUE(line.strokedOutline().containsPoint({-1.9, 0}));

    // A closed square with a miter join reaches its outer corner.
    BezierPath square = BezierPath::rect({0, 0, 10, 10});
    square.setLineWidth(2);
    BezierPath squareOutline = square.strokedOutline();
    // The miter tip is at (-1, -1). A bevel would cut the corner along x + y = -1 and leave this
    // point outside.
    EXPECT_TRUE(squareOutline.containsPoint({-0.9, -0.9}));
    // Only the band along the sides is covered, not the interior of the square.
    EXPECT_FALSE(squareOutline.containsPoint({5, 5}));
}

} // namespace
} // namespace ui
