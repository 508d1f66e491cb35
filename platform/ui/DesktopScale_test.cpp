/*
 * Checks the order in which the scale sources win and the arithmetic applied to each, then the
 * resolution computed from a monitor's size. Both tests run a table of cases through a static
 * method, so they need no display and no environment variables. A new rule is covered by adding a
 * row.
 */
#include "platform/ui/DesktopScale.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(DesktopScaleTest, TheStrongestSourceTheDesktopGivesDecides) {
    using S = DesktopScale::Sources;
    // The dpi line sits between two others and has a tab before its value, so the search by line
    // and the skipping of blanks are both exercised.
    const std::string hiDpi = "Xcursor.size:\t24\nXft.dpi:\t192\nXft.antialias:\t1\n";
    struct Case {
        const char* what;
        S sources;
        double scale;
    };
    // Initialisers follow the order of the fields in Sources: override, gdkScale, gdkDpiScale,
    // resources, displayDpi; {} leaves a source unset.
    const Case cases[] = {
        {"nothing said", S{}, 1.0},
        {"Xft.dpi 192", S{{}, {}, {}, hiDpi, {}}, 2.0},
        {"Xft.dpi 144 with text scaling", S{{}, {}, {}, "Xft.dpi: 144", {}}, 1.5},
        {"a resource for every program", S{{}, {}, {}, "*dpi: 120", {}}, 1.25},
        {"resources without dpi fall to the display", S{{}, {}, {}, "Xft.hinting: 1", 192.0}, 2.0},
        {"GDK_SCALE before Xft.dpi", S{{}, "2", {}, "Xft.dpi: 96", {}}, 2.0},
        {"GDK_SCALE with GDK_DPI_SCALE", S{{}, "2", "0.75", {}, {}}, 1.5},
        {"GDK_DPI_SCALE alone", S{{}, {}, "1.25", hiDpi, {}}, 1.25},
        {"a fractional GDK_SCALE is whole", S{{}, "1.5", {}, {}, {}}, 1.0},
        {"ORVO_UI_SCALE before all", S{"3", "2", {}, hiDpi, 96.0}, 3.0},
        {"an unusable override is ignored", S{"0.5", {}, {}, hiDpi, {}}, 2.0},
        {"garbage is ignored", S{"big", "x", {}, "Xft.dpi: lots", 96.0}, 1.0},
        {"a display of 100 dpi is 1", S{{}, {}, {}, {}, 100.0}, 1.0},
        {"a display of 170 dpi to the quarter", S{{}, {}, {}, {}, 170.0}, 1.75},
        {"never below 1", S{{}, {}, {}, "Xft.dpi: 72", {}}, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(DesktopScale::choose(c.sources), c.scale) << c.what;
    }
}

TEST(DesktopScaleTest, AMonitorsResolutionComesFromABelievableSize) {
    struct Case {
        int pixels;
        int millimetres;
        std::optional<double> dpi;
    };
    // 508 mm is 20 inches, and 1920 / 20 gives 96.
    const Case cases[] = {
        {1920, 508, 96.0},   // 20 inches
        {2560, 254, 256.0},  // a 10-inch-wide panel
        {1920, 0, {}},       // no size reported
        {1920, 16, {}},      // an aspect ratio, not a size
        {0, 300, {}},
    };
    for (const Case& c : cases) {
        std::optional<double> dpi = DesktopScale::monitorDpi(c.pixels, c.millimetres);
        // ASSERT leaves the test on a mismatch, so the expected value below is dereferenced only
        // when it exists.
        ASSERT_EQ(dpi.has_value(), c.dpi.has_value()) << c.pixels << " px over " << c.millimetres << " mm";
        if (dpi) {
            EXPECT_NEAR(*dpi, *c.dpi, 1e-9);
        }
    }
}

} // namespace
} // namespace ui
