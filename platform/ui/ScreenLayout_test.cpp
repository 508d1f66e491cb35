/*
 * Checks the monitor layout with tables of cases: where monitors end up in points, and how windows
 * and positions convert. Expected values are exact, as the chosen scales divide the pixel sizes
 * without a remainder. The second test runs each window from pixels to points and back, so the
 * choice of monitor has to agree in both directions.
 */
#include "platform/ui/ScreenLayout.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Px = ScreenLayout::PixelRect;

// The usable area equals the bounds, so these layouts have no panels or docks.
ScreenLayout::Output output(Px bounds, double scale, const char* name = "") {
    return {bounds, bounds, scale, name};
}

TEST(ScreenLayoutTest, MonitorsOfEachScaleTakeTheirPixelsOverTheirScaleWithoutOverlapping) {
    struct Case {
        const char* what;
        std::vector<ScreenLayout::Output> outputs;
        std::vector<Rect> frames;
    };
    // In the fourth case the smallest scale is 1 and the primary's bottom edge is 1800 / 2 = 900,
    // so the plain monitor's y is 900 - 0 - 1080 = -180.
    const Case cases[] = {
        {"one monitor at 2", {output({0, 0, 2560, 1600}, 2)}, {{0, 0, 1280, 800}}},
        {"two side by side at 2 meet",
         {output({0, 0, 1280, 800}, 2), output({1280, 0, 1280, 800}, 2)},
         {{0, 0, 640, 400}, {640, 0, 640, 400}}},
        {"a sharper monitor on the right",
         {output({0, 0, 640, 800}, 1), output({640, 0, 640, 800}, 2)},
         {{0, 0, 640, 800}, {640, 400, 320, 400}}},
        {"a sharper primary right of a plain one, tops aligned",
         {output({1920, 0, 2880, 1800}, 2), output({0, 0, 1920, 1080}, 1)},
         {{1920, 0, 1440, 900}, {0, -180, 1920, 1080}}},
        {"a plain primary below a sharper one",
         {output({0, 2160, 1920, 1080}, 1), output({0, 0, 3840, 2160}, 1.5)},
         {{0, 0, 1920, 1080}, {0, 1800, 2560, 1440}}},
    };
    for (const Case& c : cases) {
        ScreenLayout layout(c.outputs);
        ASSERT_EQ(layout.outputs().size(), c.frames.size()) << c.what;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(layout.frame(i), c.frames[i]) << c.what << ", monitor " << i;
            for (size_t j = i + 1; j < c.frames.size(); ++j) {
                // Monitors that meet share an edge, as at x 640 in the second case, and that must
                // not count as intersecting.
                EXPECT_FALSE(layout.frame(i).intersects(layout.frame(j))) << c.what << ": " << i << " and " << j;
            }
        }
    }
}

TEST(ScreenLayoutTest, AWindowConvertsThroughTheMonitorItLiesOnMostAndBack) {
    ScreenLayout layout({output({0, 0, 640, 800}, 1), output({640, 0, 640, 800}, 2)});
    struct Case {
        Px pixels;
        size_t output;
        Rect points;
    };
    // The third window has 40 of its 400 pixels on the left and 360 on the right. Its x lies
    // before the right monitor's origin, so the offset is negative: 640 + (600 - 640) / 2 = 620.
    const Case cases[] = {
        {{100, 100, 200, 100}, 0, {100, 600, 200, 100}},
        {{700, 100, 200, 100}, 1, {670, 700, 100, 50}},
        // Across the seam, mostly on the right: the right monitor's scale for all of it.
        {{600, 0, 400, 200}, 1, {620, 700, 200, 100}},
    };
    for (const Case& c : cases) {
        size_t chosen = layout.outputForPixels(c.pixels);
        EXPECT_EQ(chosen, c.output) << c.pixels.x;
        Rect points = layout.toPoints(c.pixels, chosen);
        EXPECT_EQ(points, c.points) << c.pixels.x;
        EXPECT_EQ(layout.outputForPoints(points), c.output) << c.pixels.x;
        EXPECT_EQ(layout.toPixels(points, chosen), c.pixels) << c.pixels.x;
    }
    // On the right monitor 10 pixels down are 5 points, so y is 800 - 5 = 795; on the left they
    // are 10.
    EXPECT_EQ(layout.pointAt(700, 10), Point(670, 795));
    EXPECT_EQ(layout.pointAt(10, 10), Point(10, 790));
    // Nowhere on a monitor: the primary's rule.
    EXPECT_EQ(layout.outputForPoints({5000, 5000, 10, 10}), 0u);
}

} // namespace
} // namespace ui
