/*
 * Checks the indicator's phase by advancing the fixture's clock, and its drawing by calling
 * drawRect on a recording canvas and looking at the logged operations.
 */
#include "platform/ui/ProgressIndicator.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using ProgressIndicatorTest = test::UiTest;

TEST_F(ProgressIndicatorTest, AnimationStepsOnTheRunLoopClock) {
    // Shared ownership is needed because the timer's tick checks a weak pointer to the view; the
    // bar in the next test is never started and can live on the stack.
    auto spinner = std::make_shared<ProgressIndicator>(Rect(0, 0, 32, 32));
    spinner->setStyle(ProgressIndicator::Style::Spinning);
    spinner->startAnimation();
    spinner->startAnimation(); // once only
    clock_->advance(0.5);
    // If the second start had added another timer, the phase would be near 1.0 here.
    EXPECT_NEAR(spinner->animationPhase(), 0.5, 1e-6);
    spinner->stopAnimation();
    clock_->advance(0.5);
    EXPECT_NEAR(spinner->animationPhase(), 0.5, 1e-6);
    EXPECT_FALSE(spinner->isAnimating());

    spinner->setDisplayedWhenStopped(false);
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    // The drawing code paints into the current context and returns early without one.
    GraphicsContext::Scope scope(context);
    spinner->drawRect(spinner->bounds());
    EXPECT_TRUE(canvas.operations().empty());
    spinner->startAnimation();
    spinner->drawRect(spinner->bounds());
    EXPECT_EQ(canvas.operations(RecordingCanvas::Operation::Kind::Stroke).size(), 12u); // the fins
}

TEST_F(ProgressIndicatorTest, DeterminateBarFillsItsFraction) {
    ProgressIndicator bar(Rect(0, 0, 200, 20));
    bar.setIndeterminate(false);
    bar.setDoubleValue(25);
    bar.incrementBy(25);
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.5);
    bar.setDoubleValue(500);
    // 500 is cut to the default maximum of 100.
    EXPECT_DOUBLE_EQ(bar.doubleValue(), 100);
    bar.setMinValue(3);
    bar.setMaxValue(3);
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.0);
    bar.setMaxValue(10);
    bar.setDoubleValue(6.5);
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    GraphicsContext::Scope scope(context);
    bar.drawRect(bar.bounds());
    auto fills = canvas.operations(RecordingCanvas::Operation::Kind::Fill);
    // The track is filled first, then the done part: (6.5 - 3) / 7 = 0.5 of the width of 200.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_DOUBLE_EQ(fills[1].path.bounds().width(), 100); // half of 3…10
}

} // namespace
} // namespace ui
