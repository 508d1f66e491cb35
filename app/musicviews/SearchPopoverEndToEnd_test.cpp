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
#include <vector>

namespace {

using namespace directortest;

// The bar's search button: 32 points square, 16 in from the bar's right end and in the middle of its 64 points.
constexpr int kSearchFromRight = 16 + 32 / 2;
constexpr int kSearchAboveBarBottom = 64 / 2;
// Eight wide lowercase letters draw far more points than a blinking caret covers.
constexpr const char* kTyped = "mmmmmmmm";
constexpr int kLeastChangedPoints = 150;
// A caret is a line of the field's height: far fewer points than the typed letters.
constexpr int kCaretPoints = 40;
// How long the pop-over's points must hold still to count as drawn: several of its frames.
constexpr auto kStillFor = std::chrono::milliseconds(300);

class SearchPopoverEndToEnd : public MusicPlayerOnDesktopTest {
protected:
    // The pop-over's points on screen once they have held still for a while (it fades in, and a busy program draws
    // typed letters late); only a blinking caret may change meanwhile. Empty when it never settles.
    std::vector<uint32_t> settledPicture(const std::string& popover) const {
        std::vector<uint32_t> last;
        auto since = std::chrono::steady_clock::now();
        const bool settled = XvfbDisplay::waitFor([&] {
            const auto origin = display_->windowInfo(std::stoull(popover));
            const auto [width, height] = windowSize(popover);
            if (!origin || width <= 0 || height <= 0) {
                return false;
            }
            std::vector<uint32_t> now = display_->pixelsIn(origin->x, origin->y, width, height);
            const auto at = std::chrono::steady_clock::now();
            if (now.size() != last.size() || differingPoints(now, last) > kCaretPoints) {
                last = std::move(now);
                since = at;
                return false;
            }
            return at - since >= kStillFor;
        });
        return settled ? last : std::vector<uint32_t>{};
    }

    static int differingPoints(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int changed = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            changed += a[i] != b[i] ? 1 : 0;
        }
        return changed;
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
    EXPECT_GE(differingPoints(typed, emptied), kLeastChangedPoints) << "the letters typed right after the click never reached the field\n"
                                            << logs();
}

} // namespace
