/*
 * Checks a view tree's coordinate conversion, hit testing, autoresizing, clipping, hide callbacks
 * and offscreen drawing, with no window involved. The tests build small trees whose expected
 * values can be worked out by hand from the frames. Small subclasses override hooks to flip a
 * view, refuse hits, count callbacks or paint a square. Coordinates run y up except inside a
 * flipped view.
 */
#include "platform/ui/View.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

// Refuses hits at any point, which lets a test tell a view that declines from one that is simply
// not under the point.
class RefusingView : public View {
public:
    using View::View;
    View* hitTest(Point) override { return nullptr; }
};

// Counts hide and unhide callbacks separately, so a test can see both that one arrived and that it
// arrived once.
class UnhideCounter : public View {
public:
    using View::View;
    void viewDidUnhide() override { ++unhides; }
    void viewDidHide() override { ++hides; }
    int unhides = 0;
    int hides = 0;
};

TEST(ViewTest, ConvertsThroughFlippedAndUnflippedSuperviews) {
    auto root = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto flipped = std::make_shared<FlippedView>(Rect(10, 20, 100, 50));
    auto leaf = std::make_shared<View>(Rect(5, 5, 20, 10));
    root->addSubview(flipped);
    flipped->addSubview(leaf);
    // The leaf's bottom-left sits 15 points down its flipped parent, whose top is at y = 70 in the root.
    EXPECT_EQ(leaf->convertPointToView({0, 0}, root.get()), Point(15, 55));
    // The leaf itself is not flipped, so its y = 0 is its lower edge: 5 + 10 = 15 down from the
    // parent's top.
    EXPECT_EQ(leaf->convertPointToView({0, 0}, flipped.get()), Point(5, 15));
    EXPECT_EQ(root->convertPointToView({15, 55}, leaf.get()), Point(0, 0));
    EXPECT_EQ(leaf->convertRectToView(leaf->bounds(), root.get()), Rect(15, 55, 20, 10));
    // Flipping swaps which edge is the origin. The rect's upper edge in the root is 60 + 5 = 65,
    // which is 70 - 65 = 5 below the flipped view's top.
    EXPECT_EQ(flipped->convertRectFromView(Rect(10, 60, 5, 5), root.get()), Rect(0, 5, 5, 5));

    flipped->setBoundsOrigin({0, 10}); // scrolled down by 10
    // The leaf's corner at 15 is now 15 - 10 = 5 below the visible top, so it lands at 70 - 5 = 65
    // in the root.
    EXPECT_EQ(leaf->convertPointToView({0, 0}, root.get()), Point(15, 65));
}

TEST(ViewTest, HitTestingSkipsHiddenViewsAndHonoursRefusals) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto back = std::make_shared<View>(Rect(0, 0, 50, 50));
    auto front = std::make_shared<View>(Rect(25, 25, 50, 50));
    auto refusing = std::make_shared<RefusingView>(Rect(80, 80, 10, 10));
    root->addSubview(back);
    root->addSubview(front);
    root->addSubview(refusing);
    // {30, 30} lies in both back (0 to 50) and front (25 to 75). The later sibling is on top and
    // wins.
    EXPECT_EQ(root->hitTest({30, 30}), front.get());
    EXPECT_EQ(root->hitTest({10, 10}), back.get());
    // A refusal passes the hit on to the superview and does not make the whole search fail. Only a
    // point outside the root, as in the next check, gives nullptr.
    EXPECT_EQ(root->hitTest({85, 85}), root.get());
    EXPECT_EQ(root->hitTest({150, 10}), nullptr);
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({30, 30}), back.get());
    // Ordering: below everything, or just above a sibling.
    auto bottom = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->addSubview(bottom, OrderingMode::Below, nullptr);
    EXPECT_EQ(root->subviews().front(), bottom);
    auto middle = std::make_shared<View>();
    root->addSubview(middle, OrderingMode::Above, back.get());
    // The order is now bottom, back, middle, front, refusing, so the view placed just above back
    // has index 2.
    EXPECT_EQ(root->subviews()[2], middle);
}

TEST(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto stretch = std::make_shared<View>(Rect(10, 10, 30, 30));
    stretch->setAutoresizingMask(View::kWidthSizable | View::kMinYMargin);
    auto proportional = std::make_shared<View>(Rect(10, 0, 30, 10));
    proportional->setAutoresizingMask(View::kMinXMargin | View::kWidthSizable | View::kMaxXMargin);
    auto fixed = std::make_shared<View>(Rect(1, 2, 3, 4));
    parent->addSubview(stretch);
    parent->addSubview(proportional);
    parent->addSubview(fixed);
    parent->setFrameSize({200, 150});
    // The parent grows by 100 by 50. Width is the one flexible part across, so it takes all 100
    // (30 to 130); the lower margin takes all 50 (10 to 60).
    EXPECT_EQ(stretch->frame(), Rect(10, 60, 130, 30));
    // With three flexible parts the 100 is shared in proportion to their old sizes: margin 10,
    // width 30 and margin 60 each double, giving x = 20 and width 60.
    EXPECT_EQ(proportional->frame(), Rect(20, 0, 60, 10));
    EXPECT_EQ(fixed->frame(), Rect(1, 2, 3, 4));
}

TEST(ViewTest, VisibleRectIsClippedBySuperviews) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(80, -10, 40, 40));
    root->addSubview(child);
    // In the root the child spans x 80 to 120 and y -10 to 30, of which 80 to 100 and 0 to 30 are
    // inside. In the child's own coordinates that begins at y = 10.
    EXPECT_EQ(child->visibleRect(), Rect(0, 10, 20, 30));
    child->setHidden(true);
    EXPECT_TRUE(child->visibleRect().isEmpty());
}

TEST(ViewTest, UnhidingTellsTheViewAndItsShownDescendants) {
    auto root = std::make_shared<UnhideCounter>(Rect(0, 0, 10, 10));
    auto shown = std::make_shared<UnhideCounter>();
    auto hidden = std::make_shared<UnhideCounter>();
    // Hidden by its own flag before it joins the tree, so showing the root later does not make it
    // visible.
    hidden->setHidden(true);
    root->addSubview(shown);
    root->addSubview(hidden);
    root->setHidden(true);
    root->setHidden(false);
    EXPECT_EQ(root->hides, 1);
    EXPECT_EQ(root->unhides, 1);
    EXPECT_EQ(shown->unhides, 1);
    EXPECT_EQ(hidden->unhides, 0);
    // Unhiding a view whose ancestor is hidden changes nothing visible.
    root->setHidden(true);
    // Clears the view's own flag while the root stays hidden. The callback follows effective
    // visibility, not the flag.
    hidden->setHidden(false);
    EXPECT_EQ(hidden->unhides, 0);
}

// Paints only a 5 by 5 corner, leaving the rest untouched so that a snapshot shows both
// orientation and transparency.
class SquareView : public View {
public:
    using View::View;
    void drawRect(const Rect&) override {
        Color::red().set();
        BezierPath::fillRect({0, 0, 5, 5});
    }
};

TEST(ViewTest, SnapshotRendersTheViewOutsideAnyWindow) {
    auto view = std::make_shared<SquareView>(Rect(0, 0, 10, 10));
    auto image = view->snapshot(view->bounds());
    EXPECT_EQ(image->size(), Size(10, 10));
    // y up: the filled square is the bottom-left quarter.
    EXPECT_EQ(image->colorAtPixel(2, 7), Color::deviceRGB(1, 0, 0, 1));
    EXPECT_EQ(image->colorAtPixel(2, 2).alphaComponent(), 0.0);
}

} // namespace
} // namespace ui
