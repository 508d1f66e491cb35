/*
 * Pins down the rectangle helpers and the composition of transforms with small worked cases,
 * compared exactly except where an inverse is involved.
 */
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Rect.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(RectTest, HelpersKeepThePlatformRules) {
    Rect r(10, 20, 100, 50);
    EXPECT_EQ(r.insetBy(5, 10), Rect(15, 30, 90, 30));
    // A negative inset grows the rectangle by 1 on every side, so each dimension gains 2.
    EXPECT_EQ(r.insetBy(-1, -1), Rect(9, 19, 102, 52));
    EXPECT_EQ(r.offsetBy(-10, 5), Rect(0, 25, 100, 50));
    EXPECT_EQ(r.center(), Point(60, 45));
    // x runs from 0.4 to 2.6 and widens to 0 to 3; y runs from 1.6 to 1.9 and widens to 1 to 2.
    EXPECT_EQ(Rect(0.4, 1.6, 2.2, 0.3).integral(), Rect(0, 1, 3, 1));
    EXPECT_EQ(Rect(5, 5, 0, 10).integral(), Rect());
}

TEST(RectTest, UnionIgnoresEmptyAndIntersectionMissIsZero) {
    Rect a(0, 0, 10, 10);
    // The position of an empty rectangle must not stretch the union out to (100, 100).
    EXPECT_EQ(a.unionWith(Rect(100, 100, 0, 0)), a);
    EXPECT_EQ(Rect().unionWith(a), a);
    // The corners span x from 0 to 25 and y from -5 to 10, hence a height of 15.
    EXPECT_EQ(a.unionWith(Rect(20, -5, 5, 5)), Rect(0, -5, 25, 15));
    EXPECT_EQ(a.intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    // The two share the edge x = 10 but no area.
    EXPECT_EQ(a.intersection(Rect(10, 0, 5, 5)), Rect());
    EXPECT_FALSE(a.intersects(Rect(10, 0, 5, 5)));
}

TEST(RectTest, ContainmentIsHalfOpenAndMouseRuleFollowsFlipping) {
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point(0, 0)));
    EXPECT_FALSE(r.contains(Point(10, 5)));
    EXPECT_FALSE(r.contains(Point(5, 10)));
    // y-up: the top edge belongs to the rectangle, the bottom does not; flipped, the other way round.
    EXPECT_TRUE(r.containsMouse(Point(5, 10), false));
    EXPECT_FALSE(r.containsMouse(Point(5, 0), false));
    EXPECT_TRUE(r.containsMouse(Point(5, 0), true));
    EXPECT_FALSE(r.containsMouse(Point(5, 10), true));
    // Equal edges are allowed for rectangles, although the point on the max corner is outside.
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
    EXPECT_FALSE(r.contains(Rect(2, 2, 0, 3)));
}

TEST(RectTest, DivideCutsFromEachEdgeAndClampsTheAmount) {
    Rect r(0, 0, 100, 40);
    struct Case {
        RectEdge edge;
        double amount;
        Rect slice;
        Rect rest;
    };
    // Slice and rest together cover the rectangle in every row. The last row asks for 500 of a
    // width of 100: the slice takes it all, and the rest has zero width at x = 100.
    const Case cases[] = {
        {RectEdge::MinX, 30, {0, 0, 30, 40}, {30, 0, 70, 40}},
        {RectEdge::MaxX, 30, {70, 0, 30, 40}, {0, 0, 70, 40}},
        {RectEdge::MinY, 10, {0, 0, 100, 10}, {0, 10, 100, 30}},
        {RectEdge::MaxY, 10, {0, 30, 100, 10}, {0, 0, 100, 30}},
        {RectEdge::MinX, 500, {0, 0, 100, 40}, {100, 0, 0, 40}},
    };
    for (const Case& c : cases) {
        auto [slice, rest] = r.divide(c.amount, c.edge);
        // The edge's number is printed on failure to help find the row.
        EXPECT_EQ(slice, c.slice) << static_cast<int>(c.edge);
        EXPECT_EQ(rest, c.rest) << static_cast<int>(c.edge);
    }
}

TEST(AffineTransformTest, ComposesLikeFunctionApplicationAndInverts) {
    AffineTransform t = AffineTransform::translation(10, 0).rotated(90).scaled(2, 1);
    // The step added last is applied first: (1, 0) scales to (2, 0), rotates to (0, 2) and moves
    // to (10, 2).
    EXPECT_EQ(t.apply(Point(1, 0)), Point(10, 2));
    Point back = t.inverted().apply(Point(10, 2));
    // The tolerance allows for rounding in the inverse.
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 0, 1e-12);
    // Mirroring turns y from 10 to 15 into -15 to -10; the lower end becomes the origin, so the
    // height stays positive.
    EXPECT_EQ(AffineTransform::scaling(1, -1).applyToRect(Rect(0, 10, 5, 5)), Rect(0, -15, 5, 5));
}

} // namespace
} // namespace ui
