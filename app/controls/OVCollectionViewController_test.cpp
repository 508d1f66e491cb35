/*
 * Tests the row controller and the tile classes in a real window, with a fake source, a counting
 * listener and a clock moved by hand. makeRow() reads the fixture's source while it loads the
 * view, so a test sets up tiles_ first, or changes it later and calls reloadItems(). Animated
 * scrolls progress only when clock_ is advanced, which lets a test look at the start, the middle
 * and the end of a move.
 */
#include "app/controls/OVCollectionViewController.h"

#include "app/controls/OVCollectionItem.h"
#include "app/controls/OVCollectionViewItem.h"
#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomCollectionViewItem.h"
#include "app/controls/OVCustomScrollView.h"
#include "app/core/OVRouterBase.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The fields are open so that a test can change the answers between reloads. With size and
// background left unset, the controller falls back to its own defaults.
struct Tiles : OVCollectionViewDatasource {
    int numberOfItemsForCollectionView(ui::CollectionView&) override { return count; }
    std::shared_ptr<ui::CollectionViewItem> itemAtIndex(int, ui::CollectionView&) override {
        return std::make_shared<OVCollectionViewItem>();
    }
    std::optional<ui::Size> collectionViewCellSize(ui::CollectionView&, int) override { return size; }
    std::optional<ui::Color> collectionViewBackgroundColor() override { return background; }

    int count = 20;
    std::optional<ui::Size> size;
    std::optional<ui::Color> background;
};

// Counts the calls; the tests compare counts before and after a step and do not expect an exact
// number per scroll.
struct Listener : OVCollectionViewDelegate {
    void boundsDidChange() override { ++moves; }
    int moves = 0;
};

// Put in as the shared router to switch the default background to the headphone colour.
struct HeadphoneRouter : OVRouterBase {
    bool isHeadphoneUIPresented() const override { return true; }
};

class OVCollectionViewControllerTest : public ui::test::UiTest {
protected:
    void TearDown() override {
        // The shared router outlives a single test, so one that was replaced here would change the
        // default background in the next.
        OVRouterBase::setShared(nullptr);
        UiTest::TearDown();
    }
    // A 400-point row in a window, laid out.
    std::shared_ptr<OVCollectionViewController> makeRow() {
        auto row = std::make_shared<OVCollectionViewController>();
        // Source and delegate are set before the first call to view(), because that call loads the
        // view and reads the source.
        row->datasource = tiles_;
        row->delegate = listener_;
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 130), ui::Window::kTitled);
        // Narrows the row from its 600-point starting width, so that three default tiles no longer
        // fit whole.
        row->view()->setFrame({0, 0, 400, 130});
        window_->contentView()->addSubview(row->view());
        window_->contentView()->layoutSubtreeIfNeeded();
        row->collectionView()->layoutVisibleItems();
        return row;
    }

    std::shared_ptr<Tiles> tiles_ = std::make_shared<Tiles>();
    std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
    // Held by the fixture so that the window is still there after makeRow() returns.
    std::shared_ptr<ui::Window> window_;
};

TEST_F(OVCollectionViewControllerTest, TileSizeAndBackgroundComeFromTheSourceElseFromTheRouter) {
    struct Case {
        std::optional<ui::Size> size;
        std::optional<ui::Color> background;
        bool headphonePopover;
        ui::Size expectedSize;
        ui::Color expectedBackground;
    };
    // The first two cases differ only in the router, which shows that it decides the default. In
    // the third the source's red and 90 × 60 win although the headphone UI is presented.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, {130, 120}, ui::Color::black()},
        {std::nullopt, std::nullopt, true, {130, 120}, color232529_2()},
        {ui::Size(90, 60), ui::Color::red(), true, {90, 60}, ui::Color::red()},
    };
    for (const Case& c : cases) {
        OVRouterBase::setShared(c.headphonePopover ? std::make_shared<HeadphoneRouter>() : nullptr);
        tiles_->size = c.size;
        tiles_->background = c.background;
        auto row = makeRow();
        EXPECT_EQ(row->frameForIndex(3).size, c.expectedSize);
        EXPECT_EQ(row->collectionView()->backgroundColors(), std::vector<ui::Color>{c.expectedBackground});
        // The same in all cases, also for 90 × 60 tiles: the limit does not set the tile size.
        EXPECT_EQ(row->collectionView()->minItemSize(), ui::Size(130, 200));
        EXPECT_FALSE(row->scrollView()->hasVerticalScroller());
        EXPECT_TRUE(row->scrollView()->hasHorizontalScroller());
    }
}

TEST_F(OVCollectionViewControllerTest, TilesTakeTheLookOfTheirMode) {
    struct Case {
        uint64_t mode;
        ui::Size size;
        std::optional<ui::Color> background;
    };
    // Mode 2 is neither of the styled modes, so its tile keeps the 10 × 10 it started with and its
    // colour is not checked.
    const Case cases[] = {
        {1, {135, 111}, ui::Color::black()},
        {4, {150, 136}, color232529_2()},
        {2, {10, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto tile = std::make_shared<OVCollectionViewItem>();
        tile->setPresentationMode(c.mode);
        // The origin is off zero to show that styling changes the size and leaves the position
        // alone.
        tile->setView(std::make_shared<ui::View>(ui::Rect(7, 8, 10, 10)));
        // Called by hand, after the mode and the view are set, since the tile reads both here.
        tile->viewDidLoad();
        EXPECT_EQ(tile->view()->frame(), ui::Rect({7, 8}, c.size)) << c.mode;
        if (c.background) {
            EXPECT_EQ(tile->view()->layer()->backgroundColor(), *c.background) << c.mode;
        }
    }
}

TEST_F(OVCollectionViewControllerTest, ARepresentedItemIsPinnedInsideTheTileAndAnythingElseLeavesItEmpty) {
    struct Content : OVCollectionItem {
        std::shared_ptr<ui::View> collectionItemView() override { return view; }
        std::shared_ptr<ui::View> view = std::make_shared<ui::View>();
    };
    auto content = std::make_shared<Content>();
    OVCustomCollectionViewItem tile({80, 50});
    EXPECT_EQ(tile.view()->frame().size, ui::Size(80, 50));
    tile.setRepresentedObject(std::string("not a tile"));
    EXPECT_TRUE(tile.view()->subviews().empty());
    // The conversion to the base pointer matters: std::any matches the exact stored type, so a
    // std::shared_ptr<Content> would not be recognised.
    tile.setRepresentedObject(std::shared_ptr<OVCollectionItem>(content));
    ASSERT_EQ(tile.view()->subviews().size(), 1u);
    // The pinned view starts with an empty frame and gets its 80 × 50 only when the constraints
    // are solved.
    tile.view()->layoutSubtreeIfNeeded();
    EXPECT_EQ(content->view->frame(), ui::Rect(0, 0, 80, 50));
}

TEST_F(OVCollectionViewControllerTest, OnlyWholeTilesCountAsVisible) {
    tiles_->count = 0;
    auto row = makeRow();
    EXPECT_FALSE(row->isFirstItemVisible());
    EXPECT_FALSE(row->isLastItemVisible());
    // The third tile runs past the 400-point row: only partly in view.
    tiles_->count = 3;
    row->reloadItems();
    // Three tiles of 130 take 390 points, so it is the spacing that carries the third past 400.
    // The two asserts make sure that it is cut by the edge and not wholly in or out of view.
    ASSERT_GT(row->frameForIndex(2).maxX(), 400);
    ASSERT_LT(row->frameForIndex(2).minX(), 400);
    EXPECT_TRUE(row->isFirstItemVisible());
    EXPECT_FALSE(row->isLastItemVisible());
    // Moving right cuts off the first tile and uncovers the rest of the third, so both answers
    // flip.
    row->scrollToOffset({100, 0});
    EXPECT_FALSE(row->isFirstItemVisible());
    EXPECT_TRUE(row->isLastItemVisible());
}

TEST_F(OVCollectionViewControllerTest, ScrollingByIndexCentresAnimatesAndTellsTheDelegate) {
    auto row = makeRow();
    row->scrollToIndex(-1);
    EXPECT_EQ(row->scrollPosition().origin, ui::Point(0, 0));
    // Also shows that building the row told the listener nothing.
    EXPECT_EQ(listener_->moves, 0);
    // Tile 8 of 20 has enough row on both sides to be centred; near an end the midpoints could not
    // meet.
    row->scrollToIndex(8);
    EXPECT_DOUBLE_EQ(row->scrollPosition().midX(), row->frameForIndex(8).midX());
    EXPECT_GT(listener_->moves, 0);

    row->scrollToBegining();
    double from = row->scrollPosition().minX();
    EXPECT_GT(from, 0) << "nothing moves before the first frame";
    // A tenth of a second lands inside the animation, so the row must be strictly between start
    // and end; the further second takes it past the end.
    clock_->advance(0.1);
    EXPECT_GT(row->scrollPosition().minX(), 0);
    EXPECT_LT(row->scrollPosition().minX(), from);
    clock_->advance(1.0);
    EXPECT_EQ(row->scrollPosition().minX(), 0);
    EXPECT_TRUE(row->isFirstItemVisible());

    row->scrollToEnd();
    clock_->advance(1.0);
    EXPECT_TRUE(row->isLastItemVisible());
    row->scrollWithAnimationToIndex(5);
    clock_->advance(1.0);
    // Only containment is checked, because the animated scroll brings the tile into view without
    // centring it.
    EXPECT_TRUE(row->scrollPosition().contains(row->frameForIndex(5)));
}

TEST_F(OVCollectionViewControllerTest, TheRowHoldsItsSourceAndDelegateWeaklyAndStopsListeningWhenItGoes) {
    auto row = makeRow();
    // This extra reference keeps the scroll view alive after the controller is gone, so it can
    // still be moved.
    std::shared_ptr<OVCustomScrollView> scroll = row->scrollView();
    row.reset();
    int moves = listener_->moves;
    scroll->setDocumentView(std::make_shared<ui::View>(ui::Rect(0, 0, 2000, 130)));
    scroll->contentView().scrollToPoint({50, 0});
    // Proves that the clip view did move, so an unchanged count means that the listening has
    // ended.
    ASSERT_EQ(scroll->contentView().bounds().minX(), 50);
    EXPECT_EQ(listener_->moves, moves);

    row = makeRow();
    // Drops the only strong reference. If the row held the source strongly, the count below would
    // still be 20.
    tiles_.reset();
    row->reloadItems();
    EXPECT_FALSE(row->isFirstItemVisible());
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), 0);
}

} // namespace
