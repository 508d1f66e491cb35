/*
 * Runs the switch in a window with simulated clicks and keys, and checks the state together with
 * the actions received and the accessibility announcements. The glide is stepped by advancing a
 * clock, so the values between off and on can be inspected one by one. Drawing goes to a recording
 * canvas and is compared as operations, with their rects, colours and opacity, instead of pixels.
 */
#include "app/controls/OVColorPalette.h"
#include "app/controls/OVTwoStateSwitch.h"
#include "app/controls/SliderAnimation.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

// Counts the actions, so that a test can tell a single one from none and from a repeat.
struct Sink : ui::ActionTarget {
    void changed(ui::Slider*) { ++count; }
    int count = 0;
};

class OVTwoStateSwitchTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
        toggle_ = std::make_shared<OVTwoStateSwitch>(ui::Rect(10, 10, 60, 30));
        // These replace the images the cell loaded by name, so the tests know both the pointers
        // and the 20 by 20 size.
        toggle_->switchCell()->setOnStateImage(on_);
        toggle_->switchCell()->setOffStateImage(off_);
        toggle_->setTarget(&sink_);
        toggle_->setAction(ui::Action("changed:", &Sink::changed));
        window_->contentView()->addSubview(toggle_);
        window_->makeKeyAndOrderFront();
        // Filtered by sender: only announcements posted by this switch are counted.
        observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ui::View::kAccessibilityValueChangedNotification, toggle_.get(), nullptr,
            [this](const fnd::NotificationCenter::Notification&) { ++announced_; });
    }

    // Both images are blank and equal in size; the tests tell on from off by the pointer alone.
    std::shared_ptr<ui::Image> on_ = ui::Image::blank({20, 20});
    std::shared_ptr<ui::Image> off_ = ui::Image::blank({20, 20});
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVTwoStateSwitch> toggle_;
    Sink sink_;
    int announced_ = 0;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
};

TEST_F(OVTwoStateSwitchTest, IsANonContinuousZeroToOneSlider) {
    EXPECT_FALSE(toggle_->isContinuous());
    EXPECT_EQ(toggle_->minValue(), 0);
    EXPECT_EQ(toggle_->maxValue(), 1);
    EXPECT_EQ(toggle_->altIncrementValue(), 1);
    EXPECT_EQ(toggle_->state(), 0);
}

TEST_F(OVTwoStateSwitchTest, AClickGlidesTheKnobOnAndTheLookChangesOnlyPastThreeQuarters) {
    // The switch spans 10 to 70 by 10 to 40, so this click lands at its centre.
    headless().click(*window_, {40, 25});
    EXPECT_EQ(toggle_->state(), 1);
    EXPECT_EQ(sink_.count, 1);
    auto* cell = toggle_->switchCell();
    // The state above is already final while the value is still on its way.
    ASSERT_TRUE(SliderAnimation::isAnimating(*cell));
    bool sawBelow = false;
    // The cap of 100 steps keeps a glide that never finishes from hanging the test.
    for (int step = 0; step < 100 && SliderAnimation::isAnimating(*cell); ++step) {
        double value = cell->doubleValue();
        bool past = value >= 0.75;
        // Records that a value below 0.75 was met; without it the loop could pass having checked
        // only the on look.
        sawBelow = sawBelow || !past;
        EXPECT_EQ(cell->ov_sliderKnobImage(), past ? on_ : off_) << value;
        EXPECT_EQ(cell->ov_barcolor(), past ? color156DFF() : colorCAD3E1()) << value;
        clock_->advance(SliderAnimation::kInterval);
    }
    EXPECT_TRUE(sawBelow) << "the look does not change at the start of the glide";
    EXPECT_EQ(cell->doubleValue(), 1.0);
    EXPECT_EQ(sink_.count, 1) << "the glide itself sends nothing";
}

TEST_F(OVTwoStateSwitchTest, ArrowsActOnceWithoutAnimationAndOtherKeysChangeNothing) {
    window_->makeFirstResponder(toggle_.get());
    headless().pressKey(ui::KeyCodes::kRightArrow);
    EXPECT_EQ(toggle_->state(), 1);
    EXPECT_EQ(toggle_->doubleValue(), 1.0) << "unanimated";
    EXPECT_EQ(sink_.count, 1);
    EXPECT_EQ(announced_, 1);

    headless().pressKey(ui::KeyCodes::kRightArrow);
    headless().pressKey(ui::KeyCodes::kUpArrow);
    EXPECT_EQ(sink_.count, 1) << "already on: nothing happens";
    // Space takes the default branch of keyDown(), which sets the same state again and sends
    // nothing.
    headless().pressKey(ui::KeyCodes::kSpace, " ");
    EXPECT_EQ(toggle_->state(), 1);
    EXPECT_EQ(sink_.count, 1);

    // Off is a real change again, so both counters move from 1 to 2.
    headless().pressKey(ui::KeyCodes::kLeftArrow);
    EXPECT_EQ(toggle_->state(), 0);
    EXPECT_EQ(sink_.count, 2);
    EXPECT_EQ(announced_, 2);
}

TEST_F(OVTwoStateSwitchTest, AccessibilityPressFlipsAnnouncesAndActsAndTheValueIsOnOrOff) {
    EXPECT_EQ(toggle_->accessibilityValue(), fnd::Value(std::string("off")));
    EXPECT_TRUE(toggle_->accessibilityPerformPress());
    EXPECT_EQ(toggle_->state(), 1);
    EXPECT_EQ(sink_.count, 1);
    EXPECT_EQ(announced_, 1);
    EXPECT_EQ(toggle_->accessibilityValue(), fnd::Value(std::string("on")));
    // The press above started a glide towards 1; this overload writes the value directly, so 0 is
    // there without advancing the clock.
    toggle_->setState(0);
    EXPECT_EQ(toggle_->doubleValue(), 0.0);
    EXPECT_EQ(sink_.count, 1) << "code sets the state without sending the action";
}

TEST_F(OVTwoStateSwitchTest, KnobIsErasedThenDrawnAtHalfOpacityWhilePressed) {
    auto* cell = toggle_->switchCell();
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed);
        if (pressed) {
            // A null view is accepted: the cell sets the highlight and skips the redraw.
            cell->startTrackingAt({0, 0}, nullptr);
        }
        ui::RecordingCanvas canvas;
        ui::GraphicsContext context(canvas, true);
        ui::GraphicsContext::Scope scope(context);
        cell->drawKnob(ui::Rect(10, 5, 20, 20));
        auto fills = canvas.operations(Kind::Fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].paint.color, ui::Color::clear());
        // The erased area is the knob rect inset by 1 on the left and right: x 10 + 1, width 20 -
        // 2. The image starts at the same x but keeps its full width of 20.
        EXPECT_EQ(fills[0].path.bounds(), ui::Rect(11, 5, 18, 20));
        auto images = canvas.operations(Kind::Image);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].rect, ui::Rect(11, 5, 20, 20));
        EXPECT_EQ(images[0].paint.alpha, pressed ? 0.5 : 1.0);
    }
    // From bounds of 60 by 30: y is 30 / 2 - 1 = 14 and the width 60 - 4 = 56.
    EXPECT_EQ(cell->sliderbarRect(), ui::Rect(2, 14, 56, 2));
}

} // namespace
