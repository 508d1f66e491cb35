#include "platform/ui/ScrollView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

class FlippedDocument : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

class WheelLog : public View {
public:
    using View::View;
    void scrollWheel(const Event& e) override { deltas.push_back(e.scrollingDeltaY()); }
    std::vector<double> deltas;
};

// A scroller with its own thickness, as custom scrollers have.
class ThinScroller : public Scroller {
public:
    using Scroller::Scroller;
    double scrollerWidthForControlSize(ControlSize, ScrollerStyle) const override { return 4; }
};

class ScrollViewTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(0, 0, 400, 400), Window::kTitled);
        window_->makeKeyAndOrderFront();
        outer_ = std::make_shared<WheelLog>(Rect(0, 0, 400, 400));
        window_->contentView()->addSubview(outer_);
        scroll_ = std::make_shared<ScrollView>(Rect(0, 0, 200, 100));
        document_ = std::make_shared<FlippedDocument>(Rect(0, 0, 200, 1000));
        scroll_->setDocumentView(document_);
        outer_->addSubview(scroll_);
    }
    Point centre() { return scroll_->convertPointToView(scroll_->bounds().center(), nullptr); }

    std::shared_ptr<Window> window_;
    std::shared_ptr<WheelLog> outer_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<FlippedDocument> document_;
};

TEST_F(ScrollViewTest, WheelScrollsByPointsOrLinesAndPostsBoundsChanges) {
    int posted = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ClipView::kBoundsDidChangeNotification, &scroll_->contentView(), nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++posted; });
    headless().scroll(*window_, centre(), 0, -30, true);
    EXPECT_EQ(scroll_->documentVisibleRect(), Rect(0, 30, 200, 100));
    headless().scroll(*window_, centre(), 0, -2, false); // two lines of ten points
    EXPECT_EQ(scroll_->documentVisibleRect().minY(), 50);
    headless().scroll(*window_, centre(), 0, 500, true); // back past the top: clamped
    EXPECT_EQ(scroll_->documentVisibleRect().minY(), 0);
    EXPECT_EQ(posted, 3);
    EXPECT_TRUE(outer_->deltas.empty());
}

// Each wheel step that moves the content ends a live scroll (lists page there); one that moves nothing does not.
TEST_F(ScrollViewTest, AWheelStepThatMovesEndsALiveScroll) {
    int ended = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        "NSScrollViewDidEndLiveScrollNotification", scroll_.get(), nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++ended; });
    headless().scroll(*window_, centre(), 0, -30, true);
    headless().scroll(*window_, centre(), 0, -30, true);
    EXPECT_EQ(ended, 2);
    headless().scroll(*window_, centre(), 0, 500, true); // to the top
    headless().scroll(*window_, centre(), 0, 10, true);  // already there: nothing moves
    EXPECT_EQ(ended, 3);
}

TEST_F(ScrollViewTest, ScrollsThatMoveNothingGoToTheSuperviewWhenTheAxisCannotGive) {
    headless().scroll(*window_, centre(), 0, 10, true); // at the top, elastic: kept
    EXPECT_TRUE(outer_->deltas.empty());
    scroll_->setVerticalScrollElasticity(ScrollElasticity::None);
    headless().scroll(*window_, centre(), 0, 10, true);
    EXPECT_EQ(outer_->deltas, std::vector<double>{10});
    document_->setFrameSize({200, 50}); // nothing to scroll at all
    scroll_->tile();
    scroll_->setVerticalScrollElasticity(ScrollElasticity::Allowed);
    headless().scroll(*window_, centre(), 0, -10, true);
    EXPECT_EQ(outer_->deltas.size(), 2u);
}

TEST_F(ScrollViewTest, LegacyScrollersTakeRoomOverlayOnesFlashAndHide) {
    document_->setFrameSize({185, 1000});
    scroll_->setScrollerStyle(ScrollerStyle::Legacy);
    scroll_->setHasVerticalScroller(true);
    scroll_->setHasHorizontalScroller(true);
    scroll_->setAutohidesScrollers(true);
    EXPECT_TRUE(scroll_->isShowingVerticalScroller());
    EXPECT_FALSE(scroll_->isShowingHorizontalScroller()); // the width fits beside the vertical scroller
    EXPECT_EQ(scroll_->contentSize(), Size(200 - 15, 100));
    EXPECT_EQ(scroll_->verticalScroller()->frame(), Rect(185, 0, 15, 100));
    EXPECT_NEAR(scroll_->verticalScroller()->knobProportion(), 0.1, 1e-9);
    // Tiling again with nothing changed moves nothing and asks for no redraw: an idle window stays idle.
    scroll_->setNeedsDisplay(false);
    scroll_->verticalScroller()->setNeedsDisplay(false);
    scroll_->tile();
    EXPECT_FALSE(scroll_->needsDisplay());
    EXPECT_FALSE(scroll_->verticalScroller()->needsDisplay());
    EXPECT_EQ(scroll_->contentSize(), Size(200 - 15, 100));

    scroll_->setScrollerStyle(ScrollerStyle::Overlay);
    EXPECT_FALSE(scroll_->isShowingVerticalScroller());
    EXPECT_EQ(scroll_->contentSize(), Size(200, 100));
    headless().scroll(*window_, centre(), 0, -450, true);
    EXPECT_TRUE(scroll_->isShowingVerticalScroller());
    EXPECT_NEAR(scroll_->verticalScroller()->doubleValue(), 0.5, 1e-9);
    clock_->advance(ScrollView::kOverlayShowTime);
    EXPECT_FALSE(scroll_->isShowingVerticalScroller());
}

TEST_F(ScrollViewTest, ScrollerInsetsCustomWidthsAndContentInsets) {
    scroll_->setScrollerStyle(ScrollerStyle::Legacy);
    scroll_->setVerticalScroller(std::make_shared<ThinScroller>(Rect(0, 0, 4, 100)));
    scroll_->setHasVerticalScroller(true);
    scroll_->setScrollerInsets({5, 0, 5, -10});
    // A negative right inset puts the scroller outside the scroll view's edge.
    EXPECT_EQ(scroll_->verticalScroller()->frame(), Rect(200 - 4 + 10, 5, 4, 90));
    scroll_->setContentInsets({20, 18, 10, 18});
    scroll_->contentView().scrollToPoint({-100, -100});
    EXPECT_EQ(scroll_->contentView().bounds().origin, Point(-18, -20));
    scroll_->contentView().scrollToPoint({1000, 5000});
    // The clip view is 196 wide beside the 4-point legacy scroller.
    EXPECT_EQ(scroll_->contentView().bounds().origin, Point(200 + 18 - 196, 1000 + 10 - 100));
}

TEST_F(ScrollViewTest, DraggingTheScrollerKnobScrollsTheDocument) {
    scroll_->setScrollerStyle(ScrollerStyle::Legacy);
    scroll_->setHasVerticalScroller(true);
    auto scroller = scroll_->verticalScroller();
    Rect knob = scroller->rectForPart(ScrollerPart::Knob);
    Point grab = scroller->convertPointToView(knob.center(), nullptr);
    headless().pressMouse(*window_, grab);
    // The knob is 20 points long (its minimum), so the slot leaves 80 points of travel.
    headless().moveMouse(*window_, {grab.x, grab.y - 40});
    headless().releaseMouse(*window_, {grab.x, grab.y - 40});
    EXPECT_EQ(scroller->hitPart(), ScrollerPart::Knob);
    EXPECT_NEAR(scroll_->documentVisibleRect().minY(), 450, 1e-9);
    // A press in the slot below the knob pages down by a knob length.
    Point below = scroller->convertPointToView({7, 95}, nullptr);
    headless().click(*window_, below);
    EXPECT_EQ(scroller->hitPart(), ScrollerPart::IncrementPage);
    EXPECT_NEAR(scroll_->documentVisibleRect().minY(), 450 + 900 * 20.0 / 80.0, 1e-9);
}

} // namespace
} // namespace ui
