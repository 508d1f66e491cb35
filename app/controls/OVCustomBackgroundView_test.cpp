/*
 * Checks the background views in two ways: by recording the drawing operations a view issues, and
 * by sending headless mouse and wheel events through a window. The drawing tests need no window.
 * The event tests share a fixture that nests the background inside a counting view, so whatever
 * the background hands on shows up as a count, and that installs a router which counts ended
 * edits.
 */
#include "app/controls/OVBlurredBackgroundView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/core/OVRouterBase.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

TEST(OVCustomBackgroundViewDrawing, PlainOrCorneredFillWithAnInnerHalfBorder) {
    const ui::Rect bounds(0, 0, 120, 40);
    const ui::Color fill = ui::Color::deviceRGB(0.2, 0.3, 0.4, 1);

    OVCustomBackgroundView fresh(bounds);
    auto ops = recordDrawing(fresh, Kind::Fill);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].paint.color, ui::Color::clear()) << "a new background is transparent";
    EXPECT_TRUE(recordDrawing(fresh, Kind::Stroke).empty());

    struct Case {
        const char* name;
        bool cornered;
        bool border;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"plain, bordered", false, true},
                          Case{"cornered", true, false}, Case{"cornered, bordered", true, true}}) {
        SCOPED_TRACE(c.name);
        OVCustomBackgroundView view(bounds);
        view.setBackgroundColor(fill);
        view.setUseCorneredLayer(c.cornered);
        view.setShouldDrawBorder(c.border);
        view.setBorderWidth(2);
        view.setBorderColor(ui::Color::whiteColor());
        const ui::BezierPath rounded = ui::BezierPath::roundedRect(bounds, 5, 5);
        auto drawn = recordDrawing(view);

        auto fills = std::vector<ui::RecordingCanvas::Operation>{};
        for (const auto& op : drawn) {
            if (op.kind == Kind::Fill) {
                fills.push_back(op);
            }
        }
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].paint.color, fill);
        EXPECT_EQ(fills[0].path, c.cornered ? rounded : ui::BezierPath::rect(bounds));

        // A cornered plate replaces the clip before it fills; the border adds its own path to the clip.
        const bool resets =
            std::any_of(drawn.begin(), drawn.end(), [](auto& op) { return op.kind == Kind::ResetClip; });
        EXPECT_EQ(resets, c.cornered);
        auto clips = recordDrawing(view, Kind::Clip);
        // One clip comes from the corners and one from the border: neither gives 0, either one
        // alone gives 1, both give 2.
        EXPECT_EQ(clips.size(), size_t(c.cornered) + size_t(c.border));
        auto strokes = recordDrawing(view, Kind::Stroke);
        ASSERT_EQ(strokes.size(), c.border ? 1u : 0u);
        if (c.border) {
            // The border follows the rounded path on a plain plate too. A stroke straddles its
            // path, so clipping to that same path leaves only the inner half: 1 point of the width
            // of 2.
            ui::BezierPath border = rounded;
            border.setLineWidth(2);
            EXPECT_EQ(clips.back().path, border);
            EXPECT_EQ(strokes[0].path, border);
            EXPECT_EQ(strokes[0].paint.color, ui::Color::whiteColor());
        }
    }
}

// The layer is expected to pick up the settings during drawing, so each change is followed by
// recordDrawing before the layer is read.
TEST(OVCustomBackgroundViewDrawing, BlurFiltersFollowTheSwitch) {
    OVBlurredBackgroundView view({0, 0, 200, 100});
    view.setCornerRadius(9);
    recordDrawing(view);
    EXPECT_EQ(view.layer(), nullptr) << "no layer is made while blurring is off";

    view.setUseBlurredBackground(true);
    recordDrawing(view);
    ASSERT_NE(view.layer(), nullptr);
    // The filters are compared in order, with the blur last; 8 is the radius in force when none
    // was set.
    EXPECT_EQ(view.layer()->backgroundFilters(),
              (std::vector<ui::LayerFilter>{ui::LayerFilter::colorControls(0.5), ui::LayerFilter::gaussianBlur(8)}));
    EXPECT_TRUE(view.layer()->masksToBounds());
    EXPECT_EQ(view.layer()->cornerRadius(), 9);
    // Drawing again with nothing changed asks for no further drawing: an idle window stays idle.
    view.setNeedsDisplay(false);
    // The flag was cleared by hand just before, so if it is set afterwards the drawing itself
    // asked for it.
    recordDrawing(view);
    EXPECT_FALSE(view.needsDisplay());

    view.setBlurRadius(3);
    recordDrawing(view);
    EXPECT_EQ(view.layer()->backgroundFilters().back(), ui::LayerFilter::gaussianBlur(3));

    // Switching off empties the filters but keeps the layer, which the check below still
    // dereferences.
    view.setUseBlurredBackground(false);
    recordDrawing(view);
    EXPECT_TRUE(view.layer()->backgroundFilters().empty());
}

// Parent of the background in the event tests. Presses and releases share one count, so 0 shows
// that neither half of a click came through.
class Behind : public ui::View {
public:
    using ui::View::View;
    void mouseDown(const ui::Event&) override { ++mouse; }
    void mouseUp(const ui::Event&) override { ++mouse; }
    void scrollWheel(const ui::Event&) override { ++scrolls; }
    int mouse = 0;
    int scrolls = 0;
};

class Router : public OVRouterBase {
public:
    int exits = 0;

protected:
    void exitEqualizerEditing() override { ++exits; }
};

class Delegate : public OVCustomBackgroundDelegate {
public:
    void customBackgroundViewClicked() override { ++clicks; }
    int clicks = 0;
};

// The background covers its parent fully, so events in the window's content meet it first and
// reach the parent only if handed on.
class OVCustomBackgroundViewEvents : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
        behind_ = std::make_shared<Behind>(ui::Rect(0, 0, 300, 200));
        background_ = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, 300, 200));
        window_->contentView()->addSubview(behind_);
        behind_->addSubview(background_);
        window_->makeKeyAndOrderFront();
        router_ = std::make_shared<Router>();
        OVRouterBase::setShared(router_);
    }
    void TearDown() override {
        // The defaults and the router are shared beyond one test; left set, the edit flag or this
        // test's router would carry over into the next.
        OVDefaults::sharedDefaults()->setHasEQValueEditMode(false);
        OVRouterBase::setShared(nullptr);
        UiTest::TearDown();
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<Behind> behind_;
    std::shared_ptr<OVCustomBackgroundView> background_;
    std::shared_ptr<Router> router_;
};

TEST_F(OVCustomBackgroundViewEvents, ClicksAreSwallowedToldAndEndTheEqualizerEdit) {
    auto delegate = std::make_shared<Delegate>();
    background_->setCustomBackgroundDelegate(delegate);

    headless().click(*window_, {50, 50});
    EXPECT_EQ(behind_->mouse, 0);
    EXPECT_EQ(delegate->clicks, 1);
    EXPECT_EQ(router_->exits, 0) << "not editing: nothing to end";

    OVDefaults::sharedDefaults()->setHasEQValueEditMode(true);
    // Once the delegate is released its count cannot be read, so the router alone shows that the
    // click was handled.
    delegate.reset();
    headless().click(*window_, {50, 50});
    EXPECT_EQ(router_->exits, 1) << "no delegate still ends the edit";
    EXPECT_EQ(behind_->mouse, 0);
    EXPECT_TRUE(background_->mouseDownCanMoveWindow());
}

// Drawn under a title bar of the window's own, the background still moves the window when dragged in the title
// strip, after telling its delegate; lower down a drag leaves the window where it is.
TEST_F(OVCustomBackgroundViewEvents, ADragInTheTitleStripMovesTheWindow) {
    auto delegate = std::make_shared<Delegate>();
    background_->setCustomBackgroundDelegate(delegate);
    // The content now reaches up under the title bar, so the background is also hit in that strip:
    // y 190 of 200 lies in it, y 60 does not.
    window_->setStyleMask(window_->styleMask() | ui::Window::kFullSizeContentView);
    const ui::Rect start = window_->frame();
    auto drag = [&](ui::Point at) {
        window_->setFrame(start);
        // The path is fixed in screen coordinates, because the window may move under the pointer;
        // each point is converted back with the window's current position. Four steps of (10, -5)
        // end at (40, -20), the release point.
        const ui::Point screenStart = window_->convertPointToScreen(at);
        headless().pressMouse(*window_, at);
        for (int step = 1; step <= 4; ++step) {
            const ui::Point at = screenStart + ui::Point(10 * step, -5 * step);
            headless().moveMouse(*window_, window_->convertPointFromScreen(at));
        }
        headless().releaseMouse(*window_, window_->convertPointFromScreen(screenStart + ui::Point(40, -20)));
        return window_->frame().origin - start.origin;
    };
    EXPECT_EQ(drag({150, 190}), (ui::Point{40, -20}));
    EXPECT_EQ(delegate->clicks, 1);
    EXPECT_EQ(drag({150, 60}), (ui::Point{0, 0}));
    // The count runs on across both drags, so 2 means that the drag lower down told the delegate
    // as well.
    EXPECT_EQ(delegate->clicks, 2);
    EXPECT_EQ(behind_->mouse, 0);
}

TEST_F(OVCustomBackgroundViewEvents, ScrollPostsOnlyWhenAskedAndThenGoesNoFurther) {
    std::vector<fnd::Value> posted;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVCustomBackgroundView::kViewDidScrollNotification, background_.get(), nullptr,
        [&](const fnd::NotificationCenter::Notification& n) { posted.push_back(n.userInfo); });

    headless().scroll(*window_, {40, 40}, 0, 3, false);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(behind_->scrolls, 1) << "without the flag the wheel goes on as usual";

    background_->setShouldPostScrollNotification(true);
    headless().scroll(*window_, {40, 40}, 0, 3, false);
    headless().scroll(*window_, {40, 40}, 0, -2, false);
    ASSERT_EQ(posted.size(), 2u);
    // Still 1 from the first scroll: neither of the two posted ones reached the parent.
    EXPECT_EQ(behind_->scrolls, 1);
    EXPECT_EQ(posted[0]["event"]["deltaY"].doubleValue(), 3);
    EXPECT_EQ(posted[1]["event"]["deltaY"].doubleValue(), -2);
}

} // namespace
