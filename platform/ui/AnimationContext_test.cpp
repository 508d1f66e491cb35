/*
 * Runs animator proxies under a test clock and checks the values partway, at the end and
 * afterwards. Changes made in a group take effect as clock_->advance moves time on, so the
 * expected numbers follow from the duration and curve set in the group. Views need a layout pass
 * before a changed constraint shows in their frames. Completion handlers are checked both for when
 * they run and for running once.
 */
#include "platform/ui/AnimationContext.h"

#include "platform/ui/ConstraintAnimator.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PropertyAnimation.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

namespace ui {
namespace {

class AnimationContextTest : public test::UiTest {};

TEST_F(AnimationContextTest, AWindowsAnimatorMovesItsAlphaAndFrameAndStopsWhenTheWindowGoes) {
    auto window = std::make_shared<Window>(Rect(200, 100, 300, 100), Window::kBorderless);
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(0.5);
        context.setTimingFunction(TimingFunction::linear());
        window->animator().setAlphaValue(0.0);
        window->animator().setFrame({100, 100, 300, 100});
    });
    // Half of 0.5 s on a linear curve is halfway: alpha from 1 to 0 gives 0.5, and x from 200 to
    // 100 gives 150.
    clock_->advance(0.25);
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.5);
    EXPECT_EQ(window->frame(), Rect(150, 100, 300, 100));
    clock_->advance(0.25);
    EXPECT_EQ(window->alphaValue(), 0.0);
    EXPECT_EQ(window->frame(), Rect(100, 100, 300, 100));

    // A window released mid-way is not kept alive by its animation, nor touched after.
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(0.5);
        window->animator().setAlphaValue(1.0);
    });
    // The weak pointer must be taken before the reset; its expiry shows that the running animation
    // holds no owning reference. The advance that follows runs the clock past the animation's end
    // with the window gone.
    std::weak_ptr<Window> weak = window;
    window.reset();
    EXPECT_TRUE(weak.expired());
    clock_->advance(1.0);
}

TEST_F(AnimationContextTest, AGroupAnimatesAlphaAndFrameAndCompletesOnce) {
    auto view = std::make_shared<View>(Rect(0, 0, 100, 50));
    int completions = 0;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setDuration(0.5);
            context.setTimingFunction(TimingFunction::linear());
            view->animator().setAlphaValue(0.0);
            view->animator().setFrame({100, 0, 200, 50});
        },
        [&] { ++completions; });
    EXPECT_EQ(view->alphaValue(), 1.0); // nothing moves before the first frame
    clock_->advance(0.25);
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.5);
    EXPECT_EQ(view->frame(), Rect(50, 0, 150, 50));
    EXPECT_EQ(completions, 0);
    clock_->advance(0.25);
    EXPECT_EQ(view->alphaValue(), 0.0);
    EXPECT_EQ(view->frame(), Rect(100, 0, 200, 50));
    EXPECT_EQ(completions, 1);
    // Time well past the end shows that the handler does not run again.
    clock_->advance(1.0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(PropertyAnimation::runningCount(), 0u);
}

TEST_F(AnimationContextTest, AnAnimatedConstraintConstantLaysOutEveryFrame) {
    auto root = std::make_shared<View>(Rect(0, 0, 400, 700));
    auto player = std::make_shared<View>();
    // Keeps the autoresizing mask from adding constraints that would compete with the ones
    // activated below.
    player->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(player);
    auto height = player->heightAnchor().constraintEqualToConstant(64);
    LayoutConstraint::activateConstraints({height, player->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
                                           player->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                                           player->widthAnchor().constraintEqualToConstant(400)});
    root->layoutSubtreeIfNeeded();
    bool done = false;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setTimingFunction(TimingFunction::linear());
            height->animator().setConstant(577); // the default duration, 0.25 s
        },
        [&] {
            done = true;
            EXPECT_EQ(height->constant(), 577);
        });
    clock_->advance(0.125);
    // Halfway from 64 to 577 is 64 + 513 / 2 = 320.5. The constant keeps the fraction, while the
    // laid out height is rounded to 321.
    EXPECT_DOUBLE_EQ(height->constant(), 320.5);
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(player->frame(), Rect(0, 0, 400, 321)); // frames land on whole pixels
    clock_->advance(0.125);
    EXPECT_TRUE(done);
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(player->frame().height(), 577);

    // A second animation of the same constant takes over from where the first one is.
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(1.0);
        height->animator().setConstant(77);
    });
    clock_->advance(0.5);
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        // A zero duration applies the value within the group, so the check below needs no clock
        // advance. It also has to displace the one second animation that is still heading for 77.
        context.setDuration(0.0);
        height->animator().setConstant(100);
    });
    EXPECT_EQ(height->constant(), 100);
    // Goes past the end of the displaced animation, which would have left 77 if it were still
    // running.
    clock_->advance(1.0);
    EXPECT_EQ(height->constant(), 100);
}

// With nothing to wait for, the handler ignores the 0.2 s duration but still does not run inside
// the call; advancing by zero lets it run without time passing.
TEST_F(AnimationContextTest, AGroupWithoutAnimationsCompletesFromTheRunLoop) {
    bool done = false;
    AnimationContext::runAnimationGroup([](AnimationContext& context) { context.setDuration(0.2); },
                                        [&] { done = true; });
    EXPECT_FALSE(done);
    clock_->advance(0);
    EXPECT_TRUE(done);
}

} // namespace
} // namespace ui
