#include "app/mainwindow/testsupport/RouterMainWindowTest.h"

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Colour channels of a device pixel, 0–255, with its opacity.
struct Rgba {
    int r, g, b, a;
    int sum() const { return r + g + b; }
    bool near(const Rgba& other) const {
        return std::abs(r - other.r) <= 3 && std::abs(g - other.g) <= 3 && std::abs(b - other.b) <= 3;
    }
};

Rgba rgbaAt(const ui::CairoCanvas& canvas, int x, int y) {
    const ui::Color c = canvas.pixelAt(x, y);
    const auto channel = [](double value) { return static_cast<int>(std::lround(value * 255)); };
    return {channel(c.redComponent()), channel(c.greenComponent()), channel(c.blueComponent()),
            channel(c.alphaComponent())};
}

// The panels' stand-ins are (35, 37, 41)/256; the strip is the equalizer's background (25, 27, 31)/256.
constexpr Rgba kPlayerColour{35, 37, 41, 255};
constexpr Rgba kStripColour{25, 27, 31, 255};

class MainWindowPlayerStripTest : public mainwindowtest::RouterMainWindowTest {
protected:
    // The player whole, 27 in and 15 up; every pixel of the strip's 79 rows is drawn and none of them black.
    void expectAWholePlayerInItsStrip() {
        ui::View& player = *router->playerViewController()->view();
        EXPECT_EQ(player.convertRectToView(player.bounds(), nullptr), (ui::Rect{27, 15, 1046, 64}));

        window->display();
        const ui::CairoCanvas& canvas = window->backingCanvas();
        ASSERT_EQ(canvas.scaleFactor(), 1.0);
        const int width = canvas.pixelWidth();
        const int bottom = canvas.pixelHeight();
        int black = 0;
        int undrawn = 0;
        for (int y = bottom - 79; y < bottom; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba pixel = rgbaAt(canvas, x, y);
                black += pixel.sum() < 3 * 12 ? 1 : 0;
                undrawn += pixel.a < 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(black, 0) << "black pixels in the player's strip";
        EXPECT_EQ(undrawn, 0) << "pixels of the strip the content leaves undrawn";

        // The player's top and bottom rows show (not cut), in the middle where its label is not.
        EXPECT_TRUE(rgbaAt(canvas, width / 2, bottom - 79).near(kPlayerColour)) << "the player's top row";
        EXPECT_TRUE(rgbaAt(canvas, width / 2, bottom - 16).near(kPlayerColour)) << "the player's bottom row";
        // Beside and below it: the strip.
        EXPECT_TRUE(rgbaAt(canvas, 13, bottom - 47).near(kStripColour)) << "left of the player";
        EXPECT_TRUE(rgbaAt(canvas, width - 14, bottom - 47).near(kStripColour)) << "right of the player";
        EXPECT_TRUE(rgbaAt(canvas, width / 2, bottom - 7).near(kStripColour)) << "below the player";
    }
};

TEST_F(MainWindowPlayerStripTest, ThePlayerShowsWholeWithTheStripAroundItBeforeAndAfterTheLibrary) {
    open(true);
    {
        SCOPED_TRACE("as opened");
        expectAWholePlayerInItsStrip();
    }
    router->toggleBrowser(false);
    router->toggleBrowser(true);
    for (int step = 0; step < 40 && router->isLibraryScreenOpen(); ++step) {
        clock->advance(0.05);
    }
    ASSERT_FALSE(router->isLibraryScreenOpen());
    window->contentView()->layoutSubtreeIfNeeded();
    {
        SCOPED_TRACE("after the library opened and closed");
        expectAWholePlayerInItsStrip();
    }
}

} // namespace
