#include "app/controls/OVBezierPathShape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Type = ui::BezierPath::ElementType;

// The corner points each element ends at, with curves counted apart.
struct Outline {
    int curves = 0;
    int lines = 0;
};

Outline outline(const ui::BezierPath& path) {
    Outline o;
    for (const auto& e : path.elements()) {
        o.curves += e.type == Type::CurveTo;
        o.lines += e.type == Type::LineTo;
    }
    return o;
}

TEST(OVBezierPathShapeTest, CornersAreRoundedOneByOneWithTheRadiusCutToHalfTheShorterSide) {
    const ui::Rect rect(10, 20, 20, 10);
    struct Case {
        uint32_t mask;
        bool topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {0, false, false, false, false},
        {OVBezierPathShape::kAllCorners, true, true, true, true},
        {OVBezierPathShape::kTopLeft | OVBezierPathShape::kBottomRight, true, false, false, true},
        {1 | 32 | OVBezierPathShape::kTopRight, false, true, false, false}, // bit 1 and high bits ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        ui::BezierPath path = OVBezierPathShape::bezierPathWithRoundedRect(rect, 8, c.mask);
        // Whatever the mask, the outline spans the rectangle, starting on the left edge one radius (5) up.
        EXPECT_EQ(path.bounds(), rect);
        EXPECT_EQ(path.elements().front().points[0], ui::Point(10, 25));
        EXPECT_EQ(path.elements().back().type, Type::ClosePath);
        // A rounded corner leaves its point empty; a square one reaches it.
        auto reaches = [&](ui::Point corner) {
            for (const auto& e : path.elements()) {
                if (e.type == Type::LineTo && e.points[0] == corner) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_EQ(reaches({10, 30}), !c.topLeft);
        EXPECT_EQ(reaches({30, 30}), !c.topRight);
        EXPECT_EQ(reaches({10, 20}), !c.bottomLeft);
        EXPECT_EQ(reaches({30, 20}), !c.bottomRight);
        EXPECT_EQ(path.containsPoint({10.2, 29.8}), !c.topLeft);
    }
    // A rounded corner is a quarter circle of radius 5 about (15, 25): its curves end 5 from the centre.
    ui::BezierPath round = OVBezierPathShape::bezierPathWithRoundedRect(rect, 8, OVBezierPathShape::kBottomLeft);
    EXPECT_GE(outline(round).curves, 1);
    for (const auto& e : round.elements()) {
        if (e.type == Type::CurveTo) {
            EXPECT_NEAR(std::hypot(e.points[0].x - 15, e.points[0].y - 25), 5, 1e-9);
        }
    }
}

TEST(OVBezierPathShapeTest, HermiteCurvesThroughThePoints) {
    EXPECT_FALSE(OVBezierPathShape::interpolateCGPointsWithHermite({}, false));
    EXPECT_FALSE(OVBezierPathShape::interpolateCGPointsWithHermite({{1, 1}}, true));

    // Two points, open: one segment whose controls lie a sixth and five sixths of the way along.
    auto open = OVBezierPathShape::interpolateCGPointsWithHermite({{0, 0}, {60, 30}}, false);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->elementCount(), 2u);
    const auto& segment = open->elementAt(1);
    EXPECT_EQ(segment.type, Type::CurveTo);
    EXPECT_EQ(segment.points[0], ui::Point(60, 30));
    EXPECT_EQ(segment.points[1], ui::Point(10, 5));
    EXPECT_EQ(segment.points[2], ui::Point(50, 25));

    // Closed: out and back, then closed.
    auto closed = OVBezierPathShape::interpolateCGPointsWithHermite({{0, 0}, {60, 30}}, true);
    ASSERT_TRUE(closed);
    ASSERT_EQ(closed->elementCount(), 4u);
    EXPECT_EQ(closed->elementAt(2).points[0], ui::Point(0, 0));
    EXPECT_EQ(closed->elementAt(3).type, Type::ClosePath);

    // Inside an open curve the tangent is half the neighbours' difference: through (0,0), (30,30), (60,0) the
    // middle point's tangent is horizontal, so its controls share its height.
    auto arch = OVBezierPathShape::interpolateCGPointsWithHermite({{0, 0}, {30, 30}, {60, 0}}, false);
    ASSERT_TRUE(arch);
    ASSERT_EQ(arch->elementCount(), 3u);
    EXPECT_EQ(arch->elementAt(1).points[2], ui::Point(20, 30));
    EXPECT_EQ(arch->elementAt(2).points[1], ui::Point(40, 30));
    EXPECT_EQ(arch->elementAt(2).points[2], ui::Point(55, 5)); // the open end's tangent is one-sided
}

} // namespace
