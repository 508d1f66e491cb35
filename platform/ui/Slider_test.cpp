/*
 * Puts sliders into a window on the headless display, feeds them clicks, drags and key presses,
 * and compares the resulting values and rectangles with numbers worked out from the geometry of
 * SliderCell. The fixture makes the window key, addSlider gives a slider the range 0 to 100 and
 * connects it to an ActionCounter, and inWindow turns slider coordinates into those the simulated
 * mouse takes. The counter is not reset within a test, so expected counts are running totals.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ui {
namespace {

class ActionCounter : public Responder {
public:
    void changed(Control* sender) {
        // A null sender records NaN, which compares equal to nothing, so a later check of last
        // fails instead of passing on an old value.
        ++count;
        last = sender ? sender->doubleValue() : std::numeric_limits<double>::quiet_NaN();
    }
    int count = 0;
    double last = 0.0;
};

class SliderTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(100, 100, 400, 400), Window::kTitled);
        // pressKey names no window, so this one has to be key before a slider in it can receive
        // keys.
        window_->makeKeyAndOrderFront();
    }

    std::shared_ptr<Slider> addSlider(Rect frame, ControlSize size = ControlSize::Regular) {
        auto slider = std::make_shared<Slider>(frame);
        // A new cell runs from 0 to 1; with 0 to 100 a value reads as a percentage of the knob's
        // travel.
        slider->setMinValue(0);
        slider->setMaxValue(100);
        slider->setControlSize(size);
        slider->setTarget(&target_);
        slider->setAction(Action("changed:", &ActionCounter::changed));
        window_->contentView()->addSubview(slider);
        return slider;
    }

    // A null view stands for the window's own coordinates. Their y axis points up while the slider
    // is flipped, so the conversion also turns y round.
    Point inWindow(const Slider& slider, Point local) { return slider.convertPointToView(local, nullptr); }

    std::shared_ptr<Window> window_;
    ActionCounter target_;
};

// Geometry for a slider 204 × 24 (or 24 × 204): the drawing rectangle leaves 2 points at each end, so the knob of
// side k travels 200 − k points.
TEST_F(SliderTest, KnobRectFollowsTheDocumentedGeometryForEverySize) {
    struct Case {
        ControlSize size;
        double k;
    };
    for (Case c : {Case{ControlSize::Regular, 21}, Case{ControlSize::Small, 15}, Case{ControlSize::Mini, 11},
                   Case{ControlSize::Large, 24}}) {
        SCOPED_TRACE(static_cast<int>(c.size));
        auto horizontal = addSlider({0, 0, 204, 24}, c.size);
        horizontal->setDoubleValue(25);
        // For Regular the travel is 179, so a quarter of the range puts the knob at x = 2 + 44.75
        // = 46.75, and y = (24 − 21) / 2 = 1.5 centres it across.
        double travel = 200 - c.k;
        EXPECT_EQ(horizontal->sliderCell()->knobRectFlipped(true), Rect(2 + 0.25 * travel, (24 - c.k) / 2, c.k, c.k));
        EXPECT_EQ(horizontal->sliderCell()->barRectFlipped(true).height(),
                  SliderCell::barThicknessForControlSize(c.size));

        auto vertical = addSlider({0, 0, 24, 204}, c.size);
        vertical->setDoubleValue(25);
        // setVertical is not called, so the 24 × 204 shape alone has to make the slider vertical.
        // The rectangles below mean nothing otherwise, hence the ASSERT.
        ASSERT_TRUE(vertical->isVertical());
        // Flipped: the maximum is at the top; unflipped: at the bottom.
        EXPECT_EQ(vertical->sliderCell()->knobRectFlipped(true), Rect((24 - c.k) / 2, 2 + 0.75 * travel, c.k, c.k));
        EXPECT_EQ(vertical->sliderCell()->knobRectFlipped(false), Rect((24 - c.k) / 2, 2 + 0.25 * travel, c.k, c.k));
        EXPECT_EQ(vertical->sliderCell()->drawingRectForBounds(vertical->bounds()), Rect(0, 2, 24, 200));
    }
}

// A press off the knob centres the knob on the pointer, so the expected values invert the knob
// formula. Regular at 52 gives (52 − 12.5) / 179, about 22.07, or 77.93 when vertical. At 2.5 the
// fraction is −10 / 179, which is clamped to 0.
TEST_F(SliderTest, ClickTrackingSetsValuesByPositionForEverySizeAndOrientation) {
    struct Case {
        ControlSize size;
        bool vertical;
        double along; // x (horizontal) or y (vertical) of the press, in the slider's flipped coordinates
        double expected;
    };
    // f = (p − 2 − k/2) / (200 − k), reversed for vertical (maximum at the top).
    const Case cases[] = {
        {ControlSize::Regular, false, 52, 100 * (52 - 12.5) / 179},
        {ControlSize::Small, false, 52, 100 * (52 - 9.5) / 185},
        {ControlSize::Mini, false, 52, 100 * (52 - 7.5) / 189},
        {ControlSize::Large, false, 52, 100 * (52 - 14.0) / 176},
        {ControlSize::Regular, false, 2.5, 0},   // before the knob's first centre: the minimum
        {ControlSize::Regular, false, 195, 100}, // on the knob at the maximum: it stays
        {ControlSize::Regular, true, 52, 100 - 100 * (52 - 12.5) / 179},
        {ControlSize::Small, true, 52, 100 - 100 * (52 - 9.5) / 185},
        {ControlSize::Mini, true, 52, 100 - 100 * (52 - 7.5) / 189},
        {ControlSize::Large, true, 150, 100 - 100 * (150 - 14.0) / 176},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.size) << (c.vertical ? " vertical " : " horizontal ")
                                        << c.along);
        auto slider = addSlider(c.vertical ? Rect(50, 50, 24, 204) : Rect(50, 50, 204, 24), c.size);
        // A press on the knob would keep the grab offset and leave the value alone. At the far end
        // a Regular knob covers 181 to 202 and a Large one 178 to 202, so presses at 52 and 150
        // miss it, while the one at 195 hits it on purpose.
        slider->setDoubleValue(c.vertical ? 0 : 100); // keep the knob away from the press
        Point local = c.vertical ? Point(12, c.along) : Point(c.along, 12);
        headless().click(*window_, inWindow(*slider, local));
        EXPECT_NEAR(slider->doubleValue(), c.expected, 1e-9);
        // The frames of both orientations share a corner, so this slider goes before the next case
        // clicks in the same area.
        slider->removeFromSuperview();
    }
}

TEST_F(SliderTest, DraggingTheKnobKeepsTheGrabOffsetAndSendsContinuously) {
    auto slider = addSlider({0, 0, 204, 24});
    slider->setDoubleValue(50); // knob 91..112, centre 101.5
    headless().pressMouse(*window_, inWindow(*slider, {105, 12}));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 50); // grabbed off-centre: no jump
    EXPECT_EQ(target_.count, 0);
    // 17.9 points are a tenth of the 179 points of travel, so the value rises by 10 wherever on
    // the knob it was grabbed.
    headless().moveMouse(*window_, inWindow(*slider, {105 + 17.9, 12}));
    EXPECT_NEAR(slider->doubleValue(), 60, 1e-9);
    EXPECT_EQ(target_.count, 1);
    EXPECT_TRUE(slider->isHighlighted());
    headless().releaseMouse(*window_, inWindow(*slider, {105 + 17.9, 12}));
    EXPECT_EQ(target_.count, 2); // and once more at the release
    EXPECT_FALSE(slider->isHighlighted());

    // Without continuous sending, the moves change the value silently and the release sends the
    // one action. The press at 30 misses the knob, whose left edge is at 109.4 for the value 60,
    // so no grab offset applies and the pointer at 40 gives 27.5 / 179, about 15.36.
    slider->setContinuous(false);
    headless().pressMouse(*window_, inWindow(*slider, {30, 12}));
    headless().moveMouse(*window_, inWindow(*slider, {40, 12}));
    EXPECT_EQ(target_.count, 2);
    headless().releaseMouse(*window_, inWindow(*slider, {40, 12}));
    EXPECT_EQ(target_.count, 3);
    EXPECT_NEAR(target_.last, 100 * (40 - 12.5) / 179, 1e-9);
}

TEST_F(SliderTest, KeyboardAndAccessibilityStepsMoveTheValue) {
    auto slider = addSlider({0, 0, 204, 24});
    slider->setDoubleValue(50);
    window_->makeFirstResponder(slider.get());
    headless().pressKey(KeyCodes::kRightArrow);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 55); // a twentieth of the range
    headless().pressKey(KeyCodes::kDownArrow);
    headless().pressKey(KeyCodes::kDownArrow);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 45);
    EXPECT_EQ(target_.count, 3);
    headless().pressKey(KeyCodes::kEnd);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 100);
    headless().pressKey(KeyCodes::kUpArrow); // already at the end: no change, no action
    EXPECT_EQ(target_.count, 4);

    // A positive alternate increment takes the place of the twentieth, so one decrement goes from
    // 100 to 97.5 instead of 95.
    slider->setAltIncrementValue(2.5);
    EXPECT_TRUE(slider->accessibilityPerformDecrement());
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 97.5);

    // The alternate increment has to return to 0 because it outranks the tick interval. Five marks
    // over 0 to 100 lie 25 apart; 25 below 97.5 is 72.5, whose closest mark is 75.
    slider->setAltIncrementValue(0);
    slider->setNumberOfTickMarks(5);
    slider->setAllowsTickMarkValuesOnly(true);
    EXPECT_TRUE(slider->accessibilityPerformDecrement());
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 75); // snapped to a tick, one tick down
}

TEST_F(SliderTest, TickMarksSitAtTheKnobCentresAndSnap) {
    auto slider = addSlider({0, 0, 204, 30});
    // 41 marks over 24 units are 0.6 apart. 3.1 lies 25.17 intervals above the minimum and goes to
    // mark 25 at 3.0; 3.35 lies 25.58 intervals above it and goes to mark 26 at 3.6.
    slider->setNumberOfTickMarks(41);
    slider->setMinValue(-12);
    slider->setMaxValue(12);
    EXPECT_DOUBLE_EQ(slider->tickMarkValueAtIndex(0), -12);
    EXPECT_NEAR(slider->closestTickMarkValueToValue(3.1), 3.0, 1e-9);
    EXPECT_NEAR(slider->closestTickMarkValueToValue(3.35), 3.6, 1e-9);
    // Mark 20 is the middle one of 0 to 40, so its x is the end inset, half the travel and half a
    // knob: 2 + 89.5 + 10.5 = 102.
    Rect tick = slider->rectOfTickMarkAtIndex(20);
    EXPECT_DOUBLE_EQ(tick.midX(), 102); // the middle of the travel
    EXPECT_DOUBLE_EQ(tick.maxY(), 30);  // below the bar in the flipped control
    EXPECT_EQ(slider->indexOfTickMarkAtPoint(tick.center()), 20);
    // The first mark stands at x = 12.5 and the marks lie along the bottom edge, so the top left
    // corner is clear of them.
    EXPECT_EQ(slider->indexOfTickMarkAtPoint({0, 0}), SliderCell::kNoTickMark);
}

TEST_F(SliderTest, AnEmptyRangeGivesFractionZero) {
    auto slider = addSlider({0, 0, 204, 24});
    slider->setMinValue(5);
    slider->setMaxValue(5);
    // The range has closed to a single point, so 7 is clamped to 5. A plain (value − min) / (max −
    // min) would be 0 / 0 here and would spread NaN into the knob rectangle.
    slider->setDoubleValue(7);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 5);
    EXPECT_DOUBLE_EQ(slider->sliderCell()->fractionForValue(5), 0.0);
    EXPECT_EQ(slider->sliderCell()->knobRectFlipped(true).minX(), 2);
    headless().click(*window_, inWindow(*slider, {150, 12}));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 5);
    EXPECT_FALSE(std::isnan(slider->sliderCell()->valueForPoint({150, 12}, slider->bounds(), true)));
}

// A cell that refuses to start tracking changes nothing and never stops.
class RefusingCell : public SliderCell {
public:
    bool startTrackingAt(Point, View*) override { return false; }
    void stopTracking(Point, Point, View*, bool) override { ++stops; }
    int stops = 0;
};

TEST_F(SliderTest, ACellThatRefusesTrackingKeepsItsValue) {
    auto slider = addSlider({0, 0, 204, 24});
    auto cell = std::make_shared<RefusingCell>();
    // The new cell brings its own range of 0 to 1 in place of the one addSlider set, so the
    // maximum is set again. The test keeps its pointer to the cell to read stops afterwards.
    cell->setMaxValue(100);
    slider->setCell(cell);
    headless().pressMouse(*window_, inWindow(*slider, {150, 12}));
    headless().moveMouse(*window_, inWindow(*slider, {160, 12}));
    headless().releaseMouse(*window_, inWindow(*slider, {160, 12}));
    // A tracked press at 150 would give about 76.8, so 0 shows that neither the press nor the move
    // got through.
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0);
    EXPECT_EQ(cell->stops, 0);
    EXPECT_EQ(target_.count, 0);
}

} // namespace
} // namespace ui
