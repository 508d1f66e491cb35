/*
 * Checks the tick slider's geometry, drawing, dragging, keys and cell swap against a slider in a
 * real window on the headless server. Most tests share a fixture that counts actions and mouse-up
 * notifications and records the delegate's calls. Drawing is checked by the names and order of the
 * pictures it produces, and once against a stored image. Ticks are 0.6 apart from −12, so a value
 * v on a tick has the index (v + 12) / 0.6.
 */
#include "app/eqpanels/OVVerticalTickSlider.h"

#include "app/controls/OVThemeColor.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

// A responder, so that it can serve as the slider's action target; it counts how often the action
// arrives.
class ActionCounter : public ui::Responder {
public:
    void changed(ui::Control*) { ++count; }
    int count = 0;
};

// Records the edit and accessibility messages in order. The drag question is answered from a flag
// and not recorded, so drags leave the list alone.
class RecordingDelegate : public OVVerticalTickSliderDelegate {
public:
    void cancelEdit() override { calls.push_back("cancel"); }
    void saveEdit() override { calls.push_back("save"); }
    bool shouldEnableTickSlider() override { return enabled; }
    void verticalSlideracessibilityChangeBegan() override { calls.push_back("began"); }
    void verticalSlideracessibilityChangeEnded() override { calls.push_back("ended"); }

    bool enabled = true;
    std::vector<std::string> calls;
};

// The equalizer's level slider as the panel sets it up: 22 × 236, −12 … +12 dB in 41 ticks (one every 0.6 dB), at 0.
class OVVerticalTickSliderTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(100, 100, 200, 400), ui::Window::kTitled);
        slider_ = std::make_shared<OVVerticalTickSlider>(ui::Rect(40, 60, 22, 236));
        // Range and tick count are set before the value, so 0 falls on the middle tick, number 20.
        slider_->setMinValue(-12);
        slider_->setMaxValue(12);
        slider_->setNumberOfTickMarks(41);
        slider_->setDoubleValue(0);
        slider_->setTarget(&target_);
        slider_->setAction(ui::Action("changed:", &ActionCounter::changed));
        // The slider holds its delegate weakly, so the fixture's own pointer keeps it alive.
        slider_->setDelegate(delegate_);
        window_->contentView()->addSubview(slider_);
        window_->makeKeyAndOrderFront();
        mouseUps_ = fnd::NotificationCenter::defaultCenter().addObserver(
            OVVerticalTickSliderCell::kMouseUpNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification&) { ++mouseUpCount_; });
    }

    void TearDown() override {
        // The callback captures the fixture, so it must be gone before the fixture is.
        fnd::NotificationCenter::defaultCenter().remove(mouseUps_);
        UiTest::TearDown();
    }

    ui::Point inWindow(ui::Point local) const { return slider_->convertPointToView(local, nullptr); }

    // A drag from one point of the slider to others, then the release at the last one.
    void drag(const std::vector<ui::Point>& points) {
        // The first point is the press, so the list must not be empty. The release repeats the
        // last point and adds no movement of its own.
        headless().pressMouse(*window_, inWindow(points.front()));
        for (size_t i = 1; i < points.size(); ++i) {
            headless().moveMouse(*window_, inWindow(points[i]), 1);
        }
        headless().releaseMouse(*window_, inWindow(points.back()));
    }

    // A tick's rectangle as drawing sees it: at the drawing rectangle's left edge, where the knob point lies.
    ui::Rect tickRect(int index) const {
        OVVerticalTickSliderCell& cell = *slider_->tickCell();
        ui::Rect r = cell.rectOfTickMarkAtIndex(index);
        r.origin.x = cell.drawingRectForBounds(slider_->bounds()).minX();
        return r;
    }

    // The name of the picture drawn for each tick, lowest first, then the knob's.
    std::vector<std::string> drawnPictures() {
        std::vector<std::string> names;
        // The order comes from the cell, which draws its ticks from index 0 upwards and the knob
        // after them. A full drawing therefore gives 42 names here, with the knob's at the back.
        for (const auto& op : recordDrawing(*slider_, Kind::Image)) {
            names.push_back(op.imageName);
        }
        return names;
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVVerticalTickSlider> slider_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    ActionCounter target_;
    std::shared_ptr<fnd::NotificationCenter::Observation> mouseUps_;
    int mouseUpCount_ = 0;
};

TEST_F(OVVerticalTickSliderTest, TheKnobAndTheGhostsSitOnTheirTicks) {
    // Resizing the slider does not replace its cell, so this reference holds for the whole test.
    OVVerticalTickSliderCell& cell = *slider_->tickCell();
    ASSERT_NE(cell.knobImage, nullptr) << "the pictures are resources of the program";
    // The artwork holds for the heights a panel may give the slider.
    for (double height : {210.0, 236.0, 260.0, 290.0})
        for (int i = 0; i < 41; ++i) {
            SCOPED_TRACE(testing::Message() << height << " " << i);
            slider_->setFrameSize({22, height});
            slider_->setDoubleValue(cell.tickMarkValueAtIndex(i));
            EXPECT_TRUE(tickRect(i).contains(cell.knobPoint()));
            // The neighbours are checked too, because overlapping rectangles would light two dots
            // for one value.
            if (i > 0) {
                EXPECT_FALSE(tickRect(i - 1).contains(cell.knobPoint()));
            }
            if (i < 40) {
                EXPECT_FALSE(tickRect(i + 1).contains(cell.knobPoint()));
            }
        }
    slider_->setFrameSize({22, 236});
    // The maximum at the top: the slider draws flipped.
    EXPECT_LT(cell.rectOfTickMarkAtIndex(40).minY(), cell.rectOfTickMarkAtIndex(0).minY());

    struct Case {
        float ghost;
        int tick;
    };
    // 3.1 lies at 25.17 steps and snaps down to 25, and 3.35 at 25.58 and snaps up to 26. −20 is
    // below the range and must settle on the lowest tick.
    for (const Case& c : {Case{3.1f, 25}, Case{3.35f, 26}, Case{-12.0f, 0}, Case{-20.0f, 0}, Case{12.0f, 40}}) {
        SCOPED_TRACE(c.ghost);
        slider_->setGhostMaxValue(c.ghost);
        slider_->setGhostMinValue(c.ghost);
        EXPECT_TRUE(tickRect(c.tick).contains(cell.ghostMaxPoint()));
        EXPECT_TRUE(tickRect(c.tick).contains(cell.ghostMinPoint()));
    }
}

TEST_F(OVVerticalTickSliderTest, TicksShowTheGhostRangeTheKnobAndAGhostUnderTheKnob) {
    slider_->setGhostMinValue(-9);
    slider_->setGhostMaxValue(6);
    std::vector<std::string> expected(41, OVVerticalTickSliderCell::kTickImageName);
    // −9 is (−9 + 12) / 0.6 = 5, 6 is tick 30, and the knob at 0 is tick 20.
    expected[5] = OVVerticalTickSliderCell::kGhostImageName;
    expected[30] = OVVerticalTickSliderCell::kGhostImageName;
    expected[20] = OVVerticalTickSliderCell::kActiveTickImageName;
    expected.push_back(OVVerticalTickSliderCell::kKnobImageName);
    EXPECT_EQ(drawnPictures(), expected);

    // Resting on a ghost, the knob leaves the reference visible and lights no tick.
    slider_->setDoubleValue(6);
    // Tick 20 goes back to a plain dot, and tick 30 keeps its ghost picture although the knob is
    // now there too.
    expected[20] = OVVerticalTickSliderCell::kTickImageName;
    EXPECT_EQ(drawnPictures(), expected);

    // The knob picture is centred on the knob point.
    OVVerticalTickSliderCell& cell = *slider_->tickCell();
    const auto pictures = recordDrawing(*slider_, Kind::Image);
    const ui::Rect knob = pictures.back().rect;
    // The point is worked out in single precision, hence a small tolerance instead of equality.
    EXPECT_NEAR(knob.midY(), cell.knobPoint().y, 1e-4);
}

TEST_F(OVVerticalTickSliderTest, ADisabledSliderDrawsEverythingFaint) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        slider_->setEnabled(enabled);
        const auto pictures = recordDrawing(*slider_, Kind::Image);
        // 41 dots and the knob. Without this check a slider that drew nothing would pass the loop
        // below.
        ASSERT_EQ(pictures.size(), 42u);
        for (const auto& op : pictures) {
            EXPECT_DOUBLE_EQ(op.paint.alpha, enabled ? 1.0 : OVVerticalTickSliderCell::kDisabledOpacity);
        }
    }
}

TEST_F(OVVerticalTickSliderTest, EachReleaseAnnouncesItselfOnceAndAVetoKeepsTheValue) {
    OVVerticalTickSliderCell& cell = *slider_->tickCell();
    // Taken while the value is 0, so it stays the middle of the travel after the knob has moved
    // away.
    const ui::Point middle{12, cell.knobPoint().y};
    // Above the knob's highest place, so the drag also shows that the value stops at the maximum.
    const ui::Point top{12, 0};

    drag({middle, {12, middle.y - 40}, top});
    EXPECT_DOUBLE_EQ(slider_->doubleValue(), 12);
    EXPECT_EQ(mouseUpCount_, 1);
    // How many actions a drag sends is left open; the test needs only that some arrive.
    EXPECT_GT(target_.count, 0);

    // A plain click is a release too.
    headless().click(*window_, inWindow(middle));
    // The press and release had no move between them, and the value is still expected to be 12
    // further down, so a click in the middle announces itself without moving the knob.
    EXPECT_EQ(mouseUpCount_, 2);

    delegate_->enabled = false;
    // Remembered because the earlier count is not fixed; the refused drag must add nothing to it.
    const int actions = target_.count;
    // The press lands on the knob itself, and the drag runs downwards past the slider's end, so an
    // accepted drag would clearly lower the value from 12.
    const ui::Point knob{12, cell.knobPoint().y};
    drag({knob, {12, 130}, {12, 250}});
    EXPECT_DOUBLE_EQ(slider_->doubleValue(), 12);
    EXPECT_EQ(target_.count, actions);
    EXPECT_EQ(mouseUpCount_, 2) << "a refused drag never started";

    // Without a delegate nobody allows the drag.
    slider_->setDelegate({});
    // The flag on the old delegate no longer matters; the slider refuses because it has nobody to
    // ask.
    drag({knob, {12, 250}});
    EXPECT_DOUBLE_EQ(slider_->doubleValue(), 12);
    EXPECT_EQ(mouseUpCount_, 2);
}

TEST_F(OVVerticalTickSliderTest, KeysGoToTheDelegateAndNeverMoveTheSlider) {
    // Keys go to the first responder, so without this the checks that nothing moved would pass for
    // the wrong reason.
    ASSERT_TRUE(window_->makeFirstResponder(slider_.get()));
    for (uint16_t key : {ui::KeyCodes::kUpArrow, ui::KeyCodes::kDownArrow, ui::KeyCodes::kRightArrow,
                         ui::KeyCodes::kHome, ui::KeyCodes::kEnd}) {
        headless().pressKey(key);
    }
    EXPECT_DOUBLE_EQ(slider_->doubleValue(), 0);
    // The slider drops these keys itself, so neither its value nor its delegate may notice them.
    EXPECT_TRUE(delegate_->calls.empty());

    headless().pressKey(ui::KeyCodes::kReturn, "\r");
    headless().pressKey(ui::KeyCodes::kEscape, "\x1b");
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"save", "cancel"}));

    // Assistive technology still steps it, and the delegate hears the step begin and end.
    delegate_->calls.clear();
    EXPECT_TRUE(slider_->accessibilityPerformIncrement());
    // Only the direction is checked, as the size of a step is the base class's affair.
    EXPECT_GT(slider_->doubleValue(), 0);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(OVVerticalTickSliderTest, ANewCellKeepsWhatTheOldOneWasSetTo) {
    // 4.2 is exactly tick 27, so restricting the slider to tick values below does not shift it.
    slider_->setDoubleValue(4.2);
    slider_->setTickMarkPosition(ui::TickMarkPosition::Leading);
    slider_->setAllowsTickMarkValuesOnly(true);
    slider_->setGhostMinValue(-3);
    // 5 lies between ticks 28 (4.8) and 29 (5.4). It must still be 5 in the new cell, because
    // snapping happens when the point is worked out, not when the value is stored.
    slider_->setGhostMaxValue(5);
    OVVerticalTickSliderCell* before = slider_->tickCell();

    slider_->ovInitialize();
    OVVerticalTickSliderCell* cell = slider_->tickCell();
    ASSERT_NE(cell, nullptr);
    // The new cell is made while the slider still holds the old one, so their addresses must
    // differ. The old pointer is only compared, since its cell may be gone by now.
    EXPECT_NE(cell, before);
    EXPECT_EQ(cell->target(), &target_);
    EXPECT_EQ(cell->action().name(), "changed:");
    EXPECT_DOUBLE_EQ(cell->minValue(), -12);
    EXPECT_DOUBLE_EQ(cell->maxValue(), 12);
    // The value is copied as a float, so it is compared as one.
    EXPECT_FLOAT_EQ(cell->floatValue(), 4.2f);
    EXPECT_EQ(cell->numberOfTickMarks(), 41);
    EXPECT_EQ(cell->tickMarkPosition(), ui::TickMarkPosition::Leading);
    EXPECT_TRUE(cell->allowsTickMarkValuesOnly());
    EXPECT_FLOAT_EQ(cell->ghostMinValue(), -3);
    EXPECT_FLOAT_EQ(cell->ghostMaxValue(), 5);
    // Without the callback to the slider, the new cell would refuse every drag.
    EXPECT_EQ(cell->delegate(), slider_.get());
}

TEST_F(OVVerticalTickSliderTest, LooksLikeItsReference) {
    // The panel's slider with its ghost range, the knob on a ghost, and disabled, on the equalizer's backdrop.
    auto sheet = std::make_shared<ui::Window>(ui::Rect(0, 0, 120, 256), ui::Window::kBorderless);
    sheet->setBackgroundColor(OVThemeColor::equalizerBackground());
    const struct {
        double value;
        bool enabled;
    } states[] = {{0, true}, {6, true}, {-4.2, false}};
    for (size_t i = 0; i < std::size(states); ++i) {
        // Sliders 22 wide start at x 10, 46 and 82; the last ends at 104, inside the sheet's 120.
        auto slider = std::make_shared<OVVerticalTickSlider>(ui::Rect(10 + 36.0 * double(i), 10, 22, 236));
        slider->setMinValue(-12);
        slider->setMaxValue(12);
        slider->setNumberOfTickMarks(41);
        slider->setDoubleValue(states[i].value);
        slider->setGhostMinValue(-9);
        slider->setGhostMaxValue(6);
        slider->setEnabled(states[i].enabled);
        sheet->contentView()->addSubview(slider);
    }
    // The sheet is shown and drawn before the comparison, so the picture has the final state of
    // all three sliders.
    sheet->orderFront();
    sheet->display();
    EXPECT_TRUE(ui::test::matchesSnapshot(
        *sheet, std::string(ORVO_EQPANELS_SNAPSHOTS) + "/OVVerticalTickSlider_states.png", {8, 40}));
}

} // namespace
