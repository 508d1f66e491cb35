// The built program's search pop-over as a user opens it, on a private sound server and X display: a click on the
// player bar's search button, and letters typed at once, before the pop-over has faded in, land in its field. The
// pop-over is read twice on screen: with what was typed, and once BackSpace emptied the field again; the two differ
// only when the letters reached the field.

#include "app/director/testsupport/MusicPlayerOnDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace directortest;

// The bar's search button: 32 points square, 16 in from the bar's right end and in the middle of its 64 points.
constexpr int kSearchFromRight = 16 + 32 / 2;
constexpr int kSearchAboveBarBottom = 64 / 2;
// Eight wide lowercase letters draw far more points than a blinking caret covers.
constexpr const char* kTyped = "mmmmmmmm";
constexpr int kLeastChangedPoints = 150;

class SearchPopoverEndToEnd : public MusicPlayerOnDesktopTest {
protected:
    // The pop-over's points on screen once it has faded in and drawn what it was given; empty when it cannot be read.
    std::vector<uint32_t> settledPicture(const std::string& popover) const {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto origin = display_->windowInfo(std::stoull(popover));
        const auto [width, height] = windowSize(popover);
        if (!origin || width <= 0 || height <= 0) {
            return {};
        }
        return display_->pixelsIn(origin->x, origin->y, width, height);
    }
};

TEST_F(SearchPopoverEndToEnd, LettersTypedRightAfterTheClickLandInTheField) {
    startWithQueue({}, SavedMusicQueue{});
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    const auto [width, height] = windowSize();
    const int x = width - kBarSideMargin - kSearchFromRight;
    const int y = height - kBarBottomMargin - kSearchAboveBarBottom;
    const std::set<std::string> before = programWindows();
    // One command: the letters follow the click as fast as a hand types after it.
    display_->run({"xdotool", "windowfocus", "--sync", window_, "mousemove", "--window", window_, std::to_string(x),
                   std::to_string(y), "click", "1", "type", "--delay", "20", kTyped});
    const std::string popover = windowOpenedSince(before);
    ASSERT_FALSE(popover.empty()) << "the search button opened no pop-over\n" << logs();
    const std::vector<uint32_t> typed = settledPicture(popover);
    ASSERT_FALSE(typed.empty()) << "the pop-over could not be read";

    display_->run({"xdotool", "key", "--delay", "20", "--repeat", "12", "BackSpace"});
    const std::vector<uint32_t> emptied = settledPicture(popover);
    ASSERT_EQ(emptied.size(), typed.size()) << "the pop-over changed its size";
    int changed = 0;
    for (size_t i = 0; i < typed.size(); ++i) {
        changed += typed[i] != emptied[i] ? 1 : 0;
    }
    EXPECT_GE(changed, kLeastChangedPoints) << "the letters typed right after the click never reached the field\n"
                                            << logs();
}

} // namespace
