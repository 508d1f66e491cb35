/*
 * Drives the animated controls with a test clock: the slider glide, the level meter, the fin
 * spinner, the rotating image and the progress ring. Nothing moves until a test advances clock_,
 * so step counts and intermediate values can be checked without waiting. What a control draws is
 * captured as a list of canvas operations and compared by geometry, colour and gradient stops,
 * while layer animations are read from the layer itself. The glide tests share one Sink and clear
 * it between phases, so its size counts the actions of the current phase alone.
 */
#include "app/controls/OVDeterminateCircularProgress.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVProgressIndicator.h"
#include "app/controls/OVVolumeLevelIndicator.h"
#include "app/controls/SliderAnimation.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

// Stores the control's value once per action, so the list gives both the number of actions sent
// and the path the value took.
class Sink : public ui::Responder {
public:
    void moved(ui::Control* control) { values.push_back(control->floatValue()); }
    std::vector<float> values;
};

class OVAnimatedControlsTest : public ui::test::UiTest {
protected:
    // The target is the fixture's own sink_, which outlives the sliders that the test bodies hold
    // as locals.
    std::shared_ptr<ui::Slider> makeSlider(bool continuous) {
        auto slider = std::make_shared<ui::Slider>(ui::Rect(0, 0, 200, 24));
        slider->setContinuous(continuous);
        slider->setTarget(&sink_);
        slider->setAction(ui::Action("moved:", &Sink::moved));
        return slider;
    }
    // Steps of 10 ms until the glide ends (at most a second).
    int runGlide(const ui::SliderCell& cell) {
        int steps = 0;
        // The cap of 100 steps keeps a glide that never ends from hanging the run. It then returns
        // 100, which fails the callers that check the count.
        while (SliderAnimation::isAnimating(cell) && steps < 100) {
            clock_->advance(SliderAnimation::kInterval);
            ++steps;
        }
        return steps;
    }
    Sink sink_;
};

TEST_F(OVAnimatedControlsTest, GlideTakesAboutTenEasedStepsAndEndsExactly) {
    auto slider = makeSlider(true);
    SliderAnimation::animateToFloatValue(*slider, 0.7f);
    const int steps = runGlide(*slider->sliderCell());
    EXPECT_GE(steps, 9);
    EXPECT_LE(steps, 12);
    // Exact equality on floats is intended: the last step has to land on the target itself and not
    // on an eased value close to it.
    EXPECT_EQ(slider->floatValue(), 0.7f);
    ASSERT_EQ(sink_.values.size(), static_cast<size_t>(steps)) << "a continuous slider sends every step";
    // Ten equal steps would cover 0.07 in the first one, so a smaller first move shows the slow
    // start.
    EXPECT_LT(sink_.values[0], 0.7f * 0.1f) << "eased in";
    for (size_t i = 1; i < sink_.values.size(); ++i) {
        EXPECT_GE(sink_.values[i], sink_.values[i - 1]);
    }

    auto quiet = makeSlider(false);
    sink_.values.clear();
    SliderAnimation::animateToFloatValue(*quiet, 1.0f);
    clock_->advance(0.05);
    // Halfway through, the value has already left 0, so a slider that is not continuous still
    // glides and merely stays silent.
    EXPECT_GT(quiet->floatValue(), 0.0f);
    runGlide(*quiet->sliderCell());
    EXPECT_EQ(quiet->floatValue(), 1.0f);
    EXPECT_TRUE(sink_.values.empty()) << "not continuous: no action";
}

TEST_F(OVAnimatedControlsTest, GlideRetargetsFromWhereItIsAndEndsAtOnceWhenThere) {
    auto slider = makeSlider(true);
    SliderAnimation::animateToFloatValue(*slider, 1.0f);
    clock_->advance(0.05);
    const float reached = slider->floatValue();
    // Demands some height before turning round; near 0 the comparisons below could not tell a
    // glide from a jump.
    ASSERT_GT(reached, 0.2f);
    SliderAnimation::animateToFloatValue(*slider, 0.0f);
    clock_->advance(0.01);
    EXPECT_LT(slider->floatValue(), reached);
    // The two bounds work together: below the reached value means it has turned round, above half
    // of it means it did not jump to the new target. Had it reached 0.6, it would have to lie
    // between 0.3 and 0.6 after one more step.
    EXPECT_GT(slider->floatValue(), 0.5f * reached) << "continues from the value reached";
    runGlide(*slider->sliderCell());
    EXPECT_EQ(slider->floatValue(), 0.0f);

    sink_.values.clear();
    SliderAnimation::animateToFloatValue(*slider, 0.005f);
    // A distance of only 0.005 is not worth a full glide: one step sets the exact value and sends
    // one action.
    EXPECT_EQ(runGlide(*slider->sliderCell()), 1);
    EXPECT_EQ(sink_.values.size(), 1u);
    EXPECT_EQ(slider->floatValue(), 0.005f);

    // A meter fed silence is asked for the value it shows: no glide, so nothing wakes the idle program to redraw it.
    sink_.values.clear();
    SliderAnimation::animateToFloatValue(*slider, 0.005f);
    EXPECT_FALSE(SliderAnimation::isAnimating(*slider->sliderCell()));
    EXPECT_TRUE(sink_.values.empty());
}

TEST_F(OVAnimatedControlsTest, GlideSurvivesItsSlidersDestruction) {
    auto slider = makeSlider(true);
    // A weak pointer watches the cell without keeping it alive. The assertion after the reset then
    // proves that the running glide does not own the cell either.
    std::weak_ptr<ui::Cell> cell = slider->cell();
    SliderAnimation::animateToFloatValue(*slider, 1.0f);
    clock_->advance(0.02);
    slider.reset();
    ASSERT_TRUE(cell.expired());
    const size_t sent = sink_.values.size();
    clock_->advance(0.2); // the timer finds its cell gone and stops
    EXPECT_EQ(sink_.values.size(), sent);

    auto next = makeSlider(true); // may reuse the address: it starts idle
    EXPECT_FALSE(SliderAnimation::isAnimating(*next->sliderCell()));
}

TEST_F(OVAnimatedControlsTest, LevelMeterDrawsAOnePointGradientLineAcrossTheView) {
    OVVolumeLevelIndicator meter({0, 0, 150, 20});
    meter.setMinValue(0);
    meter.setMaxValue(10);
    meter.setDoubleValue(4);
    EXPECT_FALSE(meter.isEnabled());
    EXPECT_TRUE(recordDrawing(meter, Kind::Gradient).empty()) << "no gradient: nothing drawn";

    const ui::Gradient normal = ui::Gradient::fromTo(ui::Color::green(), ui::Color::red());
    const ui::Gradient alternate = ui::Gradient::fromTo(ui::Color::blue(), ui::Color::yellow());
    meter.setGradient(normal);
    auto lines = recordDrawing(meter, Kind::Gradient);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].stops, normal.stops());
    // (4 - 0) / (10 - 0) = 0.4 of the 150 point width gives 60.
    EXPECT_DOUBLE_EQ(meter.levelCell()->finalWidth(), 60);
    EXPECT_DOUBLE_EQ(lines[0].end.x - lines[0].start.x, 60);

    // Choosing the alternate gradient does not fall back to the normal one, which is still set at
    // this point.
    meter.setUseAlternateGradient(true);
    EXPECT_TRUE(recordDrawing(meter, Kind::Gradient).empty()) << "the alternate one is absent";
    meter.setAlternateGradient(alternate);
    meter.setDoubleValue(10);
    lines = recordDrawing(meter, Kind::Gradient);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].stops, alternate.stops());
    EXPECT_DOUBLE_EQ(meter.levelCell()->finalWidth(), 150) << "the whole view at the maximum";

    // With both limits at 0 there is no range to divide by, so the fraction has to be settled as 0
    // instead of coming out as NaN. The meter is drawn once before the width is read.
    meter.setMaxValue(0);
    meter.setMinValue(0);
    recordDrawing(meter);
    EXPECT_EQ(meter.levelCell()->finalWidth(), 0) << "an empty range draws at fraction 0";
}

TEST_F(OVAnimatedControlsTest, LevelMeterIgnoresTheMouse) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 100), ui::Window::kTitled);
    auto meter = std::make_shared<OVVolumeLevelIndicator>(ui::Rect(0, 0, 200, 20));
    window->contentView()->addSubview(meter);
    window->makeKeyAndOrderFront();
    // A click three quarters along would move an ordinary slider off 0.
    headless().click(*window, {150, 10});
    EXPECT_EQ(meter->doubleValue(), 0);
    EXPECT_TRUE(meter->mouseDownCanMoveWindow());
}

TEST_F(OVAnimatedControlsTest, FinsStepRoundEveryFiftyMilliseconds) {
    // The sides differ on purpose: the lengths checked below scale with 40, the shorter one, while
    // the centre (20, 30) uses both.
    auto spinner = std::make_shared<OVProgressIndicator>(ui::Rect(0, 0, 40, 60));
    EXPECT_TRUE(recordDrawing(*spinner, Kind::Stroke).empty()) << "never started, no colour set: nothing";

    spinner->startAnimation();
    clock_->advance(0.05);
    EXPECT_EQ(spinner->position(), 1);
    auto fins = recordDrawing(*spinner, Kind::Stroke);
    ASSERT_EQ(fins.size(), 12u);
    // s = 40: fins from 9.375 to 16.875 points out, 3.4374 wide; fin 0 straight up from the centre (20, 30).
    EXPECT_EQ(fins[0].path.elements().front().points[0], ui::Point(20, 30 + 9.375));
    EXPECT_EQ(fins[0].path.elements().back().points[0], ui::Point(20, 30 + 16.875));
    EXPECT_DOUBLE_EQ(fins[0].path.lineWidth(), 0.085935 * 40);
    // Fin 3 of 12 is 90 degrees from the top, so it points left and starts at x = 20 - 9.375 =
    // 10.625. The tolerance absorbs rounding in the rotation.
    EXPECT_NEAR(fins[3].path.elements().front().points[0].x, 20 - 9.375, 1e-9) << "a quarter turn counter-clockwise";
    // Drawn after the first tick (position 0): the leading fin is fin 0, each fin behind it 0.85 as bright.
    EXPECT_DOUBLE_EQ(fins[0].paint.color.alphaComponent(), 1.0);
    EXPECT_DOUBLE_EQ(fins[1].paint.color.alphaComponent(), 0.85);
    EXPECT_NEAR(fins[11].paint.color.alphaComponent(), std::pow(0.85, 11), 1e-12);

    clock_->advance(0.05 * 12);
    // Twelve more ticks take the position from 1 to 13, which wraps to 1 again.
    EXPECT_EQ(spinner->position(), 1) << "a full turn in 0.6 s";
    spinner->startAnimation(); // already running: keeps its place
    EXPECT_EQ(spinner->position(), 1);

    spinner->stopAnimation();
    clock_->advance(0.2);
    // 0.2 s would have been four more ticks.
    EXPECT_EQ(spinner->position(), 1) << "stopped at once";
    for (const auto& fin : recordDrawing(*spinner, Kind::Stroke)) {
        EXPECT_EQ(fin.paint.color, ui::Color::whiteColor());
    }
}

TEST_F(OVAnimatedControlsTest, CircularProgressSpinsOneRotationAddedAfterTenMilliseconds) {
    auto spinner = std::make_shared<OVInDeterminateCircularProgress>(ui::Rect(10, 10, 40, 40));
    spinner->startAnimation(); // no image view: nothing
    auto image = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 40, 40));
    spinner->addSubview(image);
    spinner->setProgressImageView(image);

    spinner->startAnimation();
    spinner->startAnimation();
    // The two starts above have only scheduled the spin. Once the delay has passed, the layer must
    // hold a single animation, so the repeated start adds no second one.
    EXPECT_EQ(image->layer()->animationForKey(OVInDeterminateCircularProgress::kAnimationKey), nullptr);
    clock_->advance(0.01);
    auto spin = image->layer()->animationForKey(OVInDeterminateCircularProgress::kAnimationKey);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(image->layer()->animationKeys().size(), 1u);
    EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
    // Each pass turns by half a circle in 0.4 s. Being cumulative, a repeat goes on from where the
    // last one ended, so a full turn takes 0.8 s; otherwise the image would snap back after every
    // half turn.
    EXPECT_EQ(spin->toValue(), ui::AnimationValue(-std::numbers::pi));
    EXPECT_DOUBLE_EQ(spin->duration(), 0.4);
    EXPECT_TRUE(spin->isCumulative());
    EXPECT_TRUE(spin->repeatsForever());
    EXPECT_FALSE(spin->timingFunction());
    EXPECT_EQ(image->layer()->anchorPoint(), ui::Point(0.5, 0.5));
    // Anchor in the middle and position at the centre of the 40 by 40 image: together they make it
    // turn on the spot and not around a corner.
    EXPECT_EQ(image->layer()->position(), ui::Point(20, 20));

    spinner->stopAnimation();
    EXPECT_TRUE(image->layer()->animationKeys().empty());
    spinner->startAnimation();
    spinner->stopAnimation(); // before the delayed add
    // Goes past the 0.01 s delay, so an add that stopAnimation failed to cancel would have
    // appeared by now.
    clock_->advance(0.02);
    EXPECT_TRUE(image->layer()->animationKeys().empty());
}

TEST_F(OVAnimatedControlsTest, RingStartsAtTheTopAndEasesOrJumpsToTheClampedProgress) {
    OVDeterminateCircularProgress ring({0, 0, 40, 40});
    ui::ShapeLayer& shape = ring.progressLayer();
    EXPECT_EQ(shape.lineWidth(), 3);
    EXPECT_EQ(shape.strokeEnd(), 0);
    EXPECT_EQ(shape.lineCap(), ui::BezierPath::LineCap::Round);
    const ui::Rect circle = shape.path().bounds();
    EXPECT_NEAR(circle.width() / 2, 19.2, 1e-9);
    const ui::Point start = shape.path().elements().front().points[0];
    EXPECT_NEAR(start.x, 20, 1e-9);
    EXPECT_NEAR(start.y, 20 + 19.2, 1e-9) << "the top, in unflipped coordinates";
    // Half the ring runs clockwise from the top down the right side.
    const ui::Rect half = ui::ShapeLayer::trimmedPath(shape.path(), 0, 0.5).bounds();
    // The right half has its smallest x at the centre, 20, and 19.9 leaves room for rounding.
    // Running the other way round, the half would reach to about 20 - 19.2 = 0.8.
    EXPECT_GT(half.minX(), 19.9);
    // The shape only masks the gradient, so moving strokeEnd uncovers more or less of the colours.
    EXPECT_EQ(ring.gradientLayer().mask().get(), &shape);
    EXPECT_EQ(ring.gradientLayer().colors().front(), ui::Color::rgb(0, 0.875, 255 / 256.0));

    ring.setStrokeWidth(5);
    EXPECT_EQ(shape.lineWidth(), 5);

    struct Case {
        double progress;
        double strokeEnd;
    };
    ring.setAnimated(false);
    // Out-of-range progress is clamped to 0 to 1. NaN has its own case because it compares false
    // with both limits and could slip through a plain clamp; it has to count as 0.
    for (const Case& c : {Case{0.5, 0.5}, Case{1.7, 1}, Case{-0.2, 0}, Case{std::nan(""), 0}}) {
        ring.setProgress(c.progress);
        EXPECT_EQ(shape.strokeEnd(), c.strokeEnd) << c.progress;
        EXPECT_EQ(shape.animationForKey("strokeEnd"), nullptr) << "not animated: it jumps";
    }

    ring.setAnimated(true);
    // The last case above left the ring at 0, so this eases over the whole range.
    ring.setProgress(1);
    auto ease = shape.animationForKey("strokeEnd");
    ASSERT_NE(ease, nullptr);
    EXPECT_DOUBLE_EQ(ease->duration(), 0.5);
    EXPECT_EQ(ease->timingFunction(), ui::TimingFunction::easeOut());
    clock_->advance(0.25);
    // Half of the 0.5 s has passed, where a linear run would stand at 0.5; easing out puts it
    // ahead of that. The next advance makes 0.55 s in total, past the end.
    EXPECT_GT(std::get<double>(shape.presentationValueForKeyPath("strokeEnd")), 0.5) << "eased out";
    clock_->advance(0.3);
    EXPECT_EQ(std::get<double>(shape.presentationValueForKeyPath("strokeEnd")), 1.0);
}

} // namespace
