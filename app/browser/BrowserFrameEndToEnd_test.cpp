// The built program on a private sound server and X display: the library button opens the browser over everything
// between the title bar and the player's strip. Its source list starts right under the title bar, so neither the
// effects strip nor the volume column shows above it, and ends above the strip, whose margins keep their own colour
// left and right of the player.

#include "app/browser/OVMusicBrowserController.h"
#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/mainwindow/OVRouter.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Where things are in the main window (its own coordinates, top-left origin): the library button at the player's
// left, 48 above the window's bottom; the source list 216 wide at the browser's left; the player's strip the
// window's bottom 79 rows, the player 27 in from both sides.
constexpr int kLibraryButtonX = 58;
constexpr int kLibraryButtonAboveBottom = 48;
constexpr int kSourceListProbeX = 200;
constexpr int kStripHeight = static_cast<int>(OVRouter::kPlayerHeight + OVRouter::kPlayerBottomInset);
constexpr int kStripMiddleAboveBottom = kStripHeight / 2 + 8;
constexpr int kStripMargin = 12;

bool near(uint32_t pixel, ui::Color colour) {
    const auto close = [](uint32_t channel, double component) {
        return std::abs(static_cast<int>(channel & 0xff) - static_cast<int>(std::lround(component * 255))) <= 3;
    };
    return close(pixel >> 16, colour.redComponent()) && close(pixel >> 8, colour.greenComponent()) &&
           close(pixel, colour.blueComponent());
}

class BrowserFrameEndToEnd : public directortest::ProgramOnDesktopTest {};

TEST_F(BrowserFrameEndToEnd, TheBrowserFillsTheWindowBetweenTheTitleBarAndThePlayersStrip) {
    launch(directortest::editedDefaultProfiles([](fnd::Value&, const std::string&) {}));
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const int height = windowSize().second;
    const int width = windowSize().first;
    const ui::Color sourceList = OVMusicBrowserController::kPanelColor;
    click(kLibraryButtonX, height - kLibraryButtonAboveBottom);
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return near(pixel(kSourceListProbeX, height / 2), sourceList); }))
        << "the library button opened no browser\n"
        << logs();

    const int top = static_cast<int>(OVRouter::kTitleBarHeight);
    const int stripTop = height - kStripHeight;
    EXPECT_TRUE(XvfbDisplay::waitFor([&] { return near(pixel(kSourceListProbeX, top + 2), sourceList); }))
        << "the source list does not reach up to the title bar: the panels show above the browser";
    EXPECT_TRUE(near(pixel(kSourceListProbeX, stripTop - 2), sourceList)) << "the source list stops short of the strip";
    // The settled look, the browser's growth over.
    const uint32_t left = pixel(kStripMargin, height - kStripMiddleAboveBottom);
    const uint32_t right = pixel(width - kStripMargin, height - kStripMiddleAboveBottom);
    EXPECT_FALSE(near(left, sourceList)) << "the source list runs down into the player's strip";
    EXPECT_EQ(left, right) << "the strip's margins differ left and right of the player: the browser covers one";
}

} // namespace
