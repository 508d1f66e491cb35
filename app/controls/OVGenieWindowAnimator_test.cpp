/*
 * Checks the genie animator from the outside: what stands on the stage window, when the completion
 * runs and when the stage goes. Tests start a transition, look at the stage at once, then move
 * clock_ forward by hand, so 0.25 is halfway through the 0.5 second transitions used here. The
 * stage has to be fetched from proxyWindow while the transition runs, since the animator lets go
 * of it at the end. The fixture's two lookup helpers find the picture view and the strips' overlay
 * among the stage's subviews.
 */
#include "app/controls/OVGenieWindowAnimator.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GenieView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Paints its whole bounds in one colour, whatever the dirty rectangle, so a captured picture has
// pixels of a known value.
class FilledView : public ui::View {
public:
    FilledView(ui::Rect frame, ui::Color color) : View(frame), color_(color) {}
    void drawRect(const ui::Rect&) override {
        color_.set();
        ui::BezierPath::fillRect(bounds());
    }

private:
    ui::Color color_;
};

// Gives each test a 400 by 300 titled window that has not been ordered front; a test that needs it
// visible shows it itself.
class OVGenieWindowAnimatorTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = makeWindow(kFrame);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the window goes before the base fixture is torn
        // down.
        window_.reset();
        UiTest::TearDown();
    }
    static std::shared_ptr<ui::Window> makeWindow(ui::Rect frame) {
        auto window = std::make_shared<ui::Window>(frame, ui::Window::kTitled);
        // The fill starts at 0, 0 because a subview is placed in the content view's space, not at
        // the window's position on screen.
        window->contentView()->addSubview(
            std::make_shared<FilledView>(ui::Rect(0, 0, frame.width(), frame.height()), ui::Color::rgb(0, 0.5, 1)));
        return window;
    }
    // The stage's picture view, and the strips' overlay while the genie runs.
    static ui::ImageView* pictureView(ui::Window& stage) {
        // Looks at direct subviews only and returns the first match. The pointer is borrowed, so
        // the stage must outlive its use.
        for (const auto& view : stage.contentView()->subviews()) {
            if (auto* image = dynamic_cast<ui::ImageView*>(view.get())) {
                return image;
            }
        }
        return nullptr;
    }
    static ui::GenieView* overlay(ui::Window& stage) {
        // Null is a meaningful answer here: the test without per-pixel transparency expects no
        // overlay at all.
        for (const auto& view : stage.contentView()->subviews()) {
            if (auto* genie = dynamic_cast<ui::GenieView*>(view.get())) {
                return genie;
            }
        }
        return nullptr;
    }

    static constexpr ui::Rect kFrame{100, 200, 400, 300};
    static constexpr ui::Rect kDestination{900, 1047, 20, 1};
    std::shared_ptr<ui::Window> window_;
};

// Follows one transition from start to end with its caller letting go of the animator in between.
// The order it fixes is completion first, stage down second, animator released last.
TEST_F(OVGenieWindowAnimatorTest, PlaysTheWindowsPictureOnAStageOverTheScreenThenTakesTheStageDown) {
    window_->orderFront();
    auto animator = std::make_shared<OVGenieWindowAnimator>(window_);
    EXPECT_EQ(animator->proxyWindow(), nullptr);
    // A weak pointer watches the animator's lifetime without prolonging it.
    std::weak_ptr<OVGenieWindowAnimator> alive = animator;
    std::vector<bool> stageUpAtCompletion;
    animator->genieInTransitionWithDuration(0.5, kDestination, ui::GenieEdge::Top, [&] {
        // Records the stage's state at the moment of the call; the vector's length also tells how
        // often the completion ran.
        stageUpAtCompletion.push_back(alive.lock() && alive.lock()->proxyWindow() != nullptr);
    });
    // Both are fetched before the reset below, while the test can still reach the animator.
    std::shared_ptr<ui::Window> stage = animator->proxyWindow();
    std::shared_ptr<ui::Image> picture = animator->cachedWindowImage();
    animator.reset(); // the running transition keeps it

    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->isVisible());
    EXPECT_TRUE(headless().isOnScreen(*stage));
    EXPECT_EQ(stage->styleMask(), ui::Window::kBorderless);
    EXPECT_EQ(stage->level(), OVGenieWindowAnimator::kStageWindowLevel);
    EXPECT_FALSE(stage->isOpaque());
    EXPECT_EQ(stage->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(stage->frame(), ui::HeadlessWindowServer::defaultScreen().frame());
    EXPECT_FALSE(window_->isVisible());

    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), kFrame.size);
    // Pixel 200, 150 is the middle of the 400 by 300 picture, where the fill's blue of 1 must
    // show.
    EXPECT_NEAR(picture->colorAtPixel(200, 150).blueComponent(), 1.0, 0.01);
    ui::ImageView* view = pictureView(*stage);
    ASSERT_NE(view, nullptr);
    // Equal to the window's own frame only because the default screen starts at 0, 0; the
    // second-screen test covers the other case.
    EXPECT_EQ(view->frame(), kFrame);
    EXPECT_EQ(view->image(), picture);
    EXPECT_TRUE(view->wantsLayer());
    EXPECT_TRUE(view->isHidden()); // the genie's strips stand in for it
    ASSERT_NE(overlay(*stage), nullptr);

    // Halfway: the completion must not have run, and the animator must still be alive though the
    // test holds no strong pointer to it.
    clock_->advance(0.25);
    EXPECT_TRUE(stage->writePNG(outputPath("genie-window-halfway.png")));
    EXPECT_TRUE(stageUpAtCompletion.empty());
    EXPECT_FALSE(alive.expired());
    clock_->advance(0.25);
    // The caller's completion runs first, with the stage still up; then the stage goes.
    EXPECT_EQ(stageUpAtCompletion, std::vector<bool>{true});
    EXPECT_FALSE(stage->isVisible());
    EXPECT_FALSE(headless().isOnScreen(*stage));
    // The transition's callback was the last owner, so the animator goes with it.
    EXPECT_TRUE(alive.expired());
    EXPECT_FALSE(window_->isVisible()); // showing it again is the caller's business
    // More time after the end must not run the completion a second time.
    clock_->advance(1.0);
    EXPECT_EQ(stageUpAtCompletion.size(), 1u);
}

// The first transition has neither a visible window nor a cached picture and must show the window
// briefly; the second must manage without showing it.
TEST_F(OVGenieWindowAnimatorTest, AWindowOffScreenIsPhotographedOnceThenSentAgainFromItsLastPicture) {
    auto animator = std::make_shared<OVGenieWindowAnimator>(window_);
    int completions = 0;
    EXPECT_EQ(headless().presentCount(*window_), 0);
    animator->genieInTransitionWithDuration(0.5, kDestination, ui::GenieEdge::Top, [&] { ++completions; });
    // Never shown and never captured: ordered front for the picture and out again before the effect.
    EXPECT_GT(headless().presentCount(*window_), 0);
    EXPECT_FALSE(window_->isVisible());
    auto first = animator->cachedWindowImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), kFrame.size);
    clock_->advance(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(animator->proxyWindow(), nullptr);
    // Compares shared pointers, so it asks for the very same image object, not merely an equal
    // picture.
    EXPECT_EQ(animator->cachedWindowImage(), first); // kept between transitions

    // Counted just before the second transition, so an unchanged count afterwards proves that the
    // window was not presented again.
    int presents = headless().presentCount(*window_);
    animator->genieInTransitionWithDuration(0.5, kDestination, ui::GenieEdge::Top, [&] { ++completions; });
    EXPECT_EQ(headless().presentCount(*window_), presents); // not shown again: the cached picture serves
    ASSERT_NE(animator->proxyWindow(), nullptr);
    EXPECT_EQ(pictureView(*animator->proxyWindow())->image(), first);
    clock_->advance(0.5);
    EXPECT_EQ(completions, 2);
}

// Covers both sides of the width limit, then checks that a failed capture also clears an older
// cached picture and still lets the transition complete.
TEST_F(OVGenieWindowAnimatorTest, APictureOneOrLessPixelsWideIsNoPicture) {
    struct Case {
        double width;
        bool picture;
    };
    // Width 1 is still refused and 2 is the first accepted, which pins the comparison as "1 or
    // less".
    for (const Case c : {Case{1, false}, Case{0.5, false}, Case{2, true}}) {
        auto window = makeWindow({100, 100, c.width, 300});
        window->orderFront();
        EXPECT_EQ(OVGenieWindowAnimator::imageWithWindow(static_cast<uint32_t>(window->windowNumber())) != nullptr,
                  c.picture)
            << c.width;
        // Only the widths without a picture go on to the transition below.
        if (c.picture) {
            continue;
        }
        auto animator = std::make_shared<OVGenieWindowAnimator>(window);
        // The window is visible, so this older picture must not be used as a fallback; it must be
        // overwritten with null.
        animator->setCachedWindowImage(ui::Image::blank({10, 10}));
        int completions = 0;
        animator->genieInTransitionWithDuration(0.5, kDestination, ui::GenieEdge::Top, [&] { ++completions; });
        EXPECT_EQ(animator->cachedWindowImage(), nullptr) << c.width;
        ASSERT_NE(animator->proxyWindow(), nullptr);
        EXPECT_EQ(pictureView(*animator->proxyWindow())->image(), nullptr) << c.width;
        clock_->advance(0.5);
        EXPECT_EQ(completions, 1) << c.width;
    }
    // No window has this number, so the lookup itself fails before there is a width to test.
    EXPECT_EQ(OVGenieWindowAnimator::imageWithWindow(9999), nullptr);
}

// The second screen is offset on both axes, so forgetting to subtract either origin would show up
// in the picture's frame or in the strips.
TEST_F(OVGenieWindowAnimatorTest, OnAScreenAwayFromTheOriginPictureAndDestinationAreScreenRelative) {
    const ui::Rect second(1920, 500, 1280, 800);
    headless().setScreens({ui::HeadlessWindowServer::defaultScreen(), ui::Screen(second, second, 1.0, "Second")});
    auto window = makeWindow({2000, 700, 400, 300});
    window->orderFront();
    auto animator = std::make_shared<OVGenieWindowAnimator>(window);
    const ui::Rect destination(2500, 1299, 20, 1);
    animator->genieInTransitionWithDuration(0.5, destination, ui::GenieEdge::Top, [] {});
    auto stage = animator->proxyWindow();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->frame(), second);
    // The window's position less the screen's origin: 2000 - 1920 = 80 and 700 - 500 = 200.
    const ui::Rect local(80, 200, 400, 300);
    EXPECT_EQ(pictureView(*stage)->frame(), local);

    clock_->advance(0.25);
    ui::GenieView* genie = overlay(*stage);
    ASSERT_NE(genie, nullptr);
    // The destination is shifted in the same way, 2500 - 1920 = 580 and 1299 - 500 = 799; the last
    // argument is the progress, 0.25 of 0.5 seconds.
    EXPECT_EQ(genie->strips(), ui::GenieTransition::stripsAt(local, {580, 799, 20, 1}, ui::GenieEdge::Top, 0.5));
    clock_->advance(0.25);
}

// With transparency switched off there are no strips: the picture view itself shrinks and fades,
// and completion and stage removal work as before.
TEST_F(OVGenieWindowAnimatorTest, WithoutPerPixelTransparencyThePictureMovesAndFadesOnTheStage) {
    headless().setPerPixelTransparency(false);
    window_->orderFront();
    auto animator = std::make_shared<OVGenieWindowAnimator>(window_);
    int completions = 0;
    animator->genieInTransitionWithDuration(0.5, kDestination, ui::GenieEdge::Top, [&] { ++completions; });
    auto stage = animator->proxyWindow();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(overlay(*stage), nullptr);
    ui::ImageView* view = pictureView(*stage);
    clock_->advance(0.25);
    // Only the direction of change is checked halfway, not an exact size or opacity.
    EXPECT_LT(view->frame().width(), kFrame.width());
    EXPECT_LT(view->alphaValue(), 1.0);
    clock_->advance(0.25);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(stage->isVisible());
}

TEST_F(OVGenieWindowAnimatorTest, AWindowOnNoScreenStillCompletesOnAnEmptyStage) {
    auto window = makeWindow({5000, 5000, 200, 100});
    window->orderFront();
    // Makes sure of the premise: were the window on some screen, the checks below would say
    // nothing about the empty stage.
    ASSERT_FALSE(window->screen().has_value());
    auto animator = std::make_shared<OVGenieWindowAnimator>(window);
    int completions = 0;
    animator->genieInTransitionWithDuration(0.5, kDestination, ui::GenieEdge::Top, [&] { ++completions; });
    ASSERT_NE(animator->proxyWindow(), nullptr);
    EXPECT_EQ(animator->proxyWindow()->frame(), ui::Rect());
    // With an empty screen frame nothing is subtracted, so the picture keeps the window's screen
    // position.
    EXPECT_EQ(pictureView(*animator->proxyWindow())->frame(), ui::Rect(5000, 5000, 200, 100));
    clock_->advance(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(animator->proxyWindow(), nullptr);
}

TEST_F(OVGenieWindowAnimatorTest, WithoutAWindowItCompletesAtOnceAndPutsUpNoStage) {
    auto animator = std::make_shared<OVGenieWindowAnimator>(nullptr);
    int completions = 0;
    animator->genieInTransitionWithDuration(0.5, kDestination, ui::GenieEdge::Top, [&] { ++completions; });
    // The clock has not been moved: the completion ran inside the call itself.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(animator->proxyWindow(), nullptr);
    // The fixture's own window was never ordered front, so a window listed here could only be a
    // stage.
    EXPECT_TRUE(app().orderedWindows().empty());
}

} // namespace
