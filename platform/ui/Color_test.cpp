/*
 * Checks that colour components come back as exactly equal doubles, that a new alpha replaces the
 * old one, and that device and calibrated colours with equal components still compare unequal.
 */
#include "platform/ui/Color.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(ColorTest, ComponentsAreExactAndAlphaIsReplaced) {
    Color c = Color::rgb(195 / 255.0, 202 / 255.0, 212 / 255.0);
    EXPECT_EQ(c.redComponent(), 0.7647058823529411);
    EXPECT_EQ(c.greenComponent(), 0.792156862745098);
    EXPECT_EQ(c.blueComponent(), 0.8313725490196079);
    Color overlay = Color::rgb(0, 0, 1 / 255.0).withAlphaComponent(0.79);
    EXPECT_EQ(overlay.alphaComponent(), 0.79);
    // Replacing gives 0.5; multiplying into the existing 0.79 would give 0.395.
    EXPECT_EQ(overlay.withAlphaComponent(0.5).alphaComponent(), 0.5);
    EXPECT_EQ(Color::white(1.0, 0.1).withAlphaComponent(0.3), Color::white(1.0, 0.3));
}

TEST(ColorTest, DeviceAndCalibratedColoursStayDistinct) {
    EXPECT_NE(Color::deviceRGB(0, 0.7, 0.8), Color::rgb(0, 0.7, 0.8));
    EXPECT_EQ(Color::deviceRGB(0, 0.7, 0.8).greenComponent(), 0.7);
    EXPECT_EQ(Color::clear().alphaComponent(), 0.0);
    EXPECT_EQ(Color::gray().whiteComponent(), 0.5);
}

} // namespace
} // namespace ui
