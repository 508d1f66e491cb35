/*
 * Checks the palette and theme colours by exact component, colour space and identity. Tables of
 * expected rows run through one shared checker, and gradients are compared by their stops. The two
 * groups differ in divisor, 255 for the palette and 256 for the theme, and the theme accessors are
 * also compared by address, because they must hand out the same kept object on each call.
 */
#include "app/controls/OVColorPalette.h"
#include "app/controls/OVSharedColors.h"
#include "app/controls/OVThemeColor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One table row: a colour as its function made it, and the components it must have. `space` comes
// last with a default, so only the rows for device colours need to name theirs.
struct Expected {
    const char* name;
    ui::Color color;
    double red, green, blue, alpha;
    ui::Color::Space space = ui::Color::Space::CalibratedRGB;
};

void expectComponents(const Expected& e) {
    // The assertions below are shared by all rows, so a failure's line number alone would not tell
    // which colour is wrong; the trace adds its name.
    SCOPED_TRACE(e.name);
    // Exact: the components are the quotients themselves, not something near them.
    EXPECT_EQ(e.color.redComponent(), e.red);
    // These are expectations rather than assertions, so a row with several wrong components
    // reports each of them in one run.
    EXPECT_EQ(e.color.greenComponent(), e.green);
    EXPECT_EQ(e.color.blueComponent(), e.blue);
    EXPECT_EQ(e.color.alphaComponent(), e.alpha);
    EXPECT_EQ(e.color.colorSpace(), e.space);
}

TEST(OVColorPaletteTest, ComponentsAreExactQuotientsOf255AndDeviceColoursTheirFractions) {
    using S = ui::Color::Space;
    // Expected values may be written as quotients or as decimals, but a decimal needs enough
    // digits to reach the same double: 0.7647058823529411 stands for 195 / 255 and
    // 0.00392156862745098 for 1 / 255. A shortened 0.7647 would fail.
    const Expected cases[] = {
        {"C3CAD4_2", colorC3CAD4_2(), 0.7647058823529411, 0.792156862745098, 0.8313725490196079, 1.0},
        {"FFFFFFAlpha80", colorFFFFFFAlpha80(), 1.0, 1.0, 1.0, 0.8},
        {"C3CAD4Alpha58", colorC3CAD4Alpha58(), 195 / 255.0, 202 / 255.0, 212 / 255.0, 0.58},
        {"7EAFFE", color7EAFFE(), 126 / 255.0, 175 / 255.0, 254 / 255.0, 1.0},
        {"device 00B3CC", colorDevice00B3CC(), 0.0, 0.7, 0.8, 1.0, S::DeviceRGB},
        {"device B366E6", colorDeviceB366E6(), 0.7, 0.4, 0.9, 1.0, S::DeviceRGB},
        {"device E63380", colorDeviceE63380(), 0.9, 0.2, 0.5, 1.0, S::DeviceRGB},
        {"progress overlay", progressOverlayColor(), 0.0, 0.0, 0.00392156862745098, 0.79},
    };
    for (const Expected& e : cases) {
        expectComponents(e);
    }
    // Same values under two names stay two functions.
    EXPECT_EQ(color313338(), color313338_2());
}

TEST(OVColorPaletteTest, GradientsHaveTheirTwoStopsInOrder) {
    auto line = eqLineGradient();
    // Asserted, because the lines below index both stops and must not run on a shorter list.
    ASSERT_EQ(line.numberOfColorStops(), 2);
    EXPECT_EQ(line.stops()[0], (ui::Gradient::Stop{ui::Color::rgb(54 / 255.0, 147 / 255.0, 253 / 255.0), 0.0}));
    EXPECT_EQ(line.stops()[1], (ui::Gradient::Stop{ui::Color::rgb(22 / 255.0, 110 / 255.0, 1.0), 1.0}));
    // Both stops of the fill at 0.35 in one colour: it paints evenly wherever it is drawn.
    auto fill = eqLineFillGradient();
    ui::Color even = ui::Color::rgb(42 / 255.0, 73 / 255.0, 115 / 255.0);
    EXPECT_EQ(fill.stops(), (std::vector<ui::Gradient::Stop>{{even, 0.35}, {even, 0.35}}));
    // Samples one location before the shared stop, one on it and one after it.
    for (double at : {0.0, 0.35, 0.9}) {
        EXPECT_EQ(fill.interpolatedColorAtLocation(at), even) << at;
    }
}

TEST(OVThemeColorTest, ConstantsAreQuotientsOf256MadeOnceAndKept) {
    // A division by 256 has an exact binary result, so these decimals are complete: 25 / 256 is
    // 0.09765625. A full channel is 255 / 256, or 0.99609375, so the colours named for white stay
    // just below 1.0 here.
    const Expected cases[] = {
        {"installerBackground", OVThemeColor::installerBackground(), 0.09765625, 0.10546875, 0.12109375, 1.0},
        {"volumeBoostBackground", OVThemeColor::volumeBoostBackground(), 0.09765625, 0.10546875, 0.12109375, 1.0},
        {"hotkeyFeedbackBackground", OVThemeColor::hotkeyFeedbackBackground(), 0.09765625, 0.10546875, 0.12109375, 1.0},
        {"effectTitleOn", OVThemeColor::effectTitleOn(), 0.99609375, 0.99609375, 0.99609375, 1.0},
        {"noticeOverlay", OVThemeColor::noticeOverlay(), 0.0, 0.0, 0.00390625, 0.79},
        {"themeColorFFFFFF", themeColorFFFFFF(), 0.99609375, 0.99609375, 0.99609375, 1.0},
        {"themeColorC3C9D3", themeColorC3C9D3(), 0.76171875, 0.78515625, 0.82421875, 1.0},
        {"themeColor2E3139", themeColor2E3139(), 46 / 256.0, 49 / 256.0, 57 / 256.0, 1.0},
    };
    for (const Expected& e : cases) {
        expectComponents(e);
    }
    EXPECT_EQ(OVThemeColor::clearBackground(), ui::Color::clear());
    EXPECT_EQ(themeColorClear(), ui::Color::clear());
    // The same object every time; equal components under two names are two objects.
    EXPECT_EQ(&OVThemeColor::darkBackground(), &OVThemeColor::darkBackground());
    EXPECT_EQ(&themeColor242629(), &themeColor242629());
    EXPECT_NE(&OVThemeColor::installerBackground(), &OVThemeColor::volumeBoostBackground());
}

TEST(OVThemeColorTest, TheTwoNormalMeterGradientsAreEqualButSeparate) {
    const ui::Gradient& left = OVThemeColor::levelMeterLeftGradient();
    const ui::Gradient& right = OVThemeColor::levelMeterRightGradient();
    // Equal by value but distinct by address: returning one object for both sides would pass this
    // check and fail the next.
    EXPECT_EQ(left, right);
    EXPECT_NE(&left, &right);
    EXPECT_EQ(&left, &OVThemeColor::levelMeterLeftGradient());
    ASSERT_EQ(left.numberOfColorStops(), 3);
    EXPECT_EQ(left.stops()[1], (ui::Gradient::Stop{ui::Color::rgb(28 / 256.0, 156 / 256.0, 255 / 256.0, 0.6), 0.51}));
    // The alternate right side runs the left side's colours backwards around a middle kept at 0.75.
    const auto& altLeft = OVThemeColor::levelMeterLeftAlternateGradient().stops();
    const auto& altRight = OVThemeColor::levelMeterRightAlternateGradient().stops();
    ASSERT_EQ(altLeft.size(), 3u);
    ASSERT_EQ(altRight.size(), 3u);
    // Only the colours are mirrored. At i = 0 the right side's first colour must be the left
    // side's third, while the locations are compared at the same index; at i = 1 the middle colour
    // meets itself.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(altRight[i].color, altLeft[2 - i].color);
        EXPECT_EQ(altRight[i].location, altLeft[i].location);
        EXPECT_EQ(altRight[i].color.alphaComponent(), 0.6);
    }
    EXPECT_EQ(altRight[1].location, 0.75);
}

} // namespace
