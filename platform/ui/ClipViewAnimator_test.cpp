/*
 * Checks that glided scrolls end where the instant ones would and that observers see only the
 * glide. The fixture puts a 400 by 300 scroll view in a window and records the clip view's origin
 * at each bounds notification. Tests start a scroll inside a half-second linear group, then
 * advance clock_ by hand and read the origin on the way and at the end.
 */
#include "platform/ui/ClipViewAnimator.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

// Gives twenty items for whichever section is asked. The items come from the "tile" factory, so a
// test has to register that before it sets this as the data source.
class Row : public CollectionViewDataSource {
public:
    int collectionViewNumberOfItemsInSection(CollectionView&, int) override { return 20; }
    std::shared_ptr<CollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(CollectionView& view,
                                                                                          const IndexPath& p) override {
        return view.makeItemWithIdentifier("tile", p);
    }
};

class ClipViewAnimatorTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(0, 0, 400, 300), Window::kTitled);
        scroll_ = std::make_shared<ScrollView>(Rect(0, 0, 400, 300));
        window_->contentView()->addSubview(scroll_);
        observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ClipView::kBoundsDidChangeNotification, &scroll_->contentView(), nullptr,
            [this](const fnd::NotificationCenter::Notification&) { origins_.push_back(clip().bounds().origin); });
    }
    void TearDown() override {
        // The callback captures the fixture and writes to origins_, so it must be gone before the
        // fixture is.
        fnd::NotificationCenter::defaultCenter().remove(observation_);
        UiTest::TearDown();
    }
    ClipView& clip() { return scroll_->contentView(); }
    // Inside a half-second linear group.
    template <typename F> void glide(F&& changes) {
        // The animator takes duration and timing from the current context, so the scroll has to
        // start inside this closure.
        AnimationContext::runAnimationGroup([&](AnimationContext& context) {
            context.setDuration(0.5);
            context.setTimingFunction(TimingFunction::linear());
            changes();
        });
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
    std::vector<Point> origins_;
};

TEST_F(ClipViewAnimatorTest, GlidesToTheHeldPointAndPostsOnlyTheGlidesFrames) {
    scroll_->setDocumentView(std::make_shared<View>(Rect(0, 0, 2000, 300)));
    // x is held at 2000 - 400 = 1600. The document is as tall as the view, so y = 40 is held at 0.
    glide([&] { ClipViewAnimator(clip()).scrollToPoint({5000, 40}); });
    EXPECT_EQ(clip().bounds().origin, Point(0, 0));
    EXPECT_TRUE(origins_.empty()); // the trial that finds the target is not seen
    clock_->advance(0.25);
    EXPECT_EQ(clip().bounds().origin, Point(800, 0)); // halfway to 1600, the last origin the document allows
    clock_->advance(0.25);
    EXPECT_EQ(clip().bounds().origin, Point(1600, 0));
    ASSERT_FALSE(origins_.empty());
    EXPECT_EQ(origins_.back(), Point(1600, 0));
    // Time past the end of the glide must not carry the origin further.
    clock_->advance(1.0);
    EXPECT_EQ(clip().bounds().origin, Point(1600, 0));
}

TEST_F(ClipViewAnimatorTest, ARectangleInViewMovesNothingAndOneOutOfViewGlidesToItsEdge) {
    scroll_->setDocumentView(std::make_shared<View>(Rect(0, 0, 2000, 300)));
    // Starts as true, so the false expected below can only come from the call.
    bool moved = true;
    glide([&] { moved = ClipViewAnimator(clip()).scrollRectToVisible({100, 0, 50, 50}); });
    EXPECT_FALSE(moved);
    // The right edge, 900 + 100 = 1000, lies beyond the 400 showing, so the least scroll ends at
    // 1000 - 400 = 600.
    glide([&] { moved = ClipViewAnimator(clip()).scrollRectToVisible({900, 0, 100, 50}); });
    EXPECT_TRUE(moved);
    EXPECT_EQ(clip().bounds().origin, Point(0, 0));
    clock_->advance(0.5);
    EXPECT_EQ(clip().bounds().origin, Point(600, 0));
}

TEST_F(ClipViewAnimatorTest, ItemsEndWhereTheInstantScrollPutsThemWithTheRowLaidOutOnTheWay) {
    auto collection = std::make_shared<CollectionView>(Rect(0, 0, 400, 111));
    collection->registerItemFactory("tile", [] { return std::make_shared<CollectionViewItem>(); });
    auto& layout = collection->collectionViewLayout();
    layout.setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
    layout.setItemSize({135, 111});
    scroll_->setFrameSize({400, 111});
    scroll_->setDocumentView(collection);
    Row row;
    collection->setDataSource(&row);
    glide([&] {
        ClipViewAnimator(clip()).scrollToItemsAtIndexPaths(*collection, {{0, 8}},
                                                           CollectionView::kScrollPositionCenteredHorizontally);
    });
    // The trial scroll lays out the row around item 8; the animator's closing layout pass has to
    // bring item 0 back.
    EXPECT_NE(collection->itemAtIndex(0), nullptr); // still at the start until the first frame
    clock_->advance(0.5);
    EXPECT_DOUBLE_EQ(scroll_->documentVisibleRect().midX(), collection->frameForItemAtIndex(8).midX());
    EXPECT_NE(collection->itemAtIndex(8), nullptr);
    EXPECT_EQ(collection->itemAtIndex(0), nullptr);
    // The collection view keeps a plain pointer to row and outlives it, as scroll_ still holds the
    // collection view when the test body ends.
    collection->setDataSource(nullptr);
}

} // namespace
} // namespace ui
