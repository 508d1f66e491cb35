/*
 * Checks the scroller's part geometry, its clamping and its replaceable drawing steps by calling
 * it directly, without a window or events. Expected rectangles are worked out by hand from the
 * bounds, value and proportion. A subclass that logs its calls shows that drawing goes through the
 * virtual steps in order.
 */
#include "platform/ui/Scroller.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// A slim scroller that draws its own knob and no slot, as custom scrollers do.
class SlimScroller : public Scroller {
public:
    using Scroller::Scroller;
    double scrollerWidthForControlSize(ControlSize, ScrollerStyle) const override { return 4; }
    void drawKnob() override { log.push_back("knob"); }
    void drawKnobSlotInRect(const Rect& slot, bool) override {
        log.push_back("slot");
        slotRect = slot;
    }
    // Holds the calls in the order made, so the test can check that the slot comes before the
    // knob.
    std::vector<std::string> log;
    Rect slotRect;
};

TEST(ScrollerTest, PartsFollowValueAndProportion) {
    Scroller vertical(Rect(0, 0, 15, 200));
    vertical.setScrollerStyle(ScrollerStyle::Legacy);
    EXPECT_TRUE(vertical.isVertical());
    // The proportion starts at 0, which means no knob.
    EXPECT_TRUE(vertical.rectForPart(ScrollerPart::Knob).isEmpty()); // nothing to scroll
    vertical.setKnobProportion(0.25);
    vertical.setDoubleValue(0.5);
    // A 50-point knob in the middle of its 150 points of travel, 3 points in from the sides.
    EXPECT_EQ(vertical.rectForPart(ScrollerPart::Knob), Rect(3, 75, 9, 50));
    // The page parts keep the full 15 points of thickness, and 75 + 50 + 75 fills the slot of 200.
    EXPECT_EQ(vertical.rectForPart(ScrollerPart::DecrementPage), Rect(0, 0, 15, 75));
    EXPECT_EQ(vertical.rectForPart(ScrollerPart::IncrementPage), Rect(0, 125, 15, 75));
    EXPECT_EQ(vertical.rectForPart(ScrollerPart::KnobSlot), Rect(0, 0, 15, 200));
    EXPECT_TRUE(vertical.rectForPart(ScrollerPart::IncrementLine).isEmpty());
    // The knob covers 75 to 125 along the scroller, so 100 hits it and 190 falls in the part after
    // it.
    EXPECT_EQ(vertical.testPart({7, 100}), ScrollerPart::Knob);
    EXPECT_EQ(vertical.testPart({1, 190}), ScrollerPart::IncrementPage);

    Scroller horizontal(Rect(0, 0, 200, 11));
    // 200 × 0.05 is 10, raised to 20, which leaves 180 of travel. The style is still the default
    // overlay, so the 2-point inset makes the knob 7 thick.
    horizontal.setKnobProportion(0.05); // at least the minimum length
    horizontal.setDoubleValue(1.0);
    EXPECT_EQ(horizontal.rectForPart(ScrollerPart::Knob), Rect(180, 2, 20, 7));
    horizontal.setDoubleValue(3.0);
    EXPECT_DOUBLE_EQ(horizontal.doubleValue(), 1.0);
}

TEST(ScrollerTest, WidthsAndDrawingStepsCanBeReplaced) {
    EXPECT_EQ(Scroller::defaultScrollerWidth(ControlSize::Regular, ScrollerStyle::Legacy), 15);
    EXPECT_EQ(Scroller::defaultScrollerWidth(ControlSize::Small, ScrollerStyle::Overlay), 9);
    SlimScroller slim(Rect(0, 0, 4, 100));
    EXPECT_EQ(slim.scrollerWidthForControlSize(ControlSize::Mini, ScrollerStyle::Legacy), 4);
    // SlimScroller does not override the check, so being a subclass is enough to refuse.
    EXPECT_FALSE(slim.isCompatibleWithOverlayScrollers());
    EXPECT_TRUE(Scroller().isCompatibleWithOverlayScrollers());
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    GraphicsContext::Scope scope(context);
    // No proportion is set, yet the knob step is still called: the test for an empty knob sits
    // inside the base drawKnob(), which is replaced here.
    slim.drawRect(slim.bounds());
    EXPECT_EQ(slim.log, (std::vector<std::string>{"slot", "knob"}));
    EXPECT_EQ(slim.slotRect, Rect(0, 0, 4, 100));
}

} // namespace
} // namespace ui
