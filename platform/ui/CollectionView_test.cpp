/*
 * Tests a collection view inside a scroll view in a 500 × 300 window: flow layout, reuse of tiles,
 * selection by clicks and scrolling to an item. One Tiles object serves as data source, delegate
 * and flow-layout delegate, and its public fields let a test change the contents between reloads.
 * The expected numbers follow from the sizes, spacings and insets set in SetUp unless a test
 * replaces them.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// Counts view loads across all tiles, which tells a newly loaded tile from a reused one.
class Tile : public CollectionViewItem {
public:
    void viewDidLoad() override { ++loaded; }
    static inline int loaded = 0;
};

class Tiles : public CollectionViewDataSource, public CollectionViewDelegate, public CollectionViewDelegateFlowLayout {
public:
    int collectionViewNumberOfItemsInSection(CollectionView&, int) override { return count; }
    std::shared_ptr<CollectionViewItem>
    collectionViewItemForRepresentedObjectAtIndexPath(CollectionView& view, const IndexPath& path) override {
        auto item = view.makeItemWithIdentifier("tile", path);
        item->setRepresentedObject(std::string("tile ") + std::to_string(path.item));
        return item;
    }
    std::optional<Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout&,
                                                                   const IndexPath& path) override {
        // Makes just the second item of a section wider and flatter, so that one line mixes sizes.
        if (wide && path.item == 1) {
            return Size(200, 40);
        }
        return std::nullopt;
    }
    std::set<IndexPath> collectionViewShouldSelectItemsAtIndexPaths(CollectionView&,
                                                                    const std::set<IndexPath>& paths) override {
        std::set<IndexPath> allowed;
        for (const IndexPath& p : paths) {
            // Item 3 is refused, which gives the click test a case where the selection must stay
            // as it is.
            if (p.item != 3) {
                allowed.insert(p);
            }
        }
        return allowed;
    }
    void collectionViewDidSelectItemsAtIndexPaths(CollectionView&, const std::set<IndexPath>& paths) override {
        // Records only the first path and relies on the set not being empty, since begin() of an
        // empty set must not be dereferenced.
        selected.push_back(paths.begin()->item);
    }

    int count = 20;
    bool wide = false;
    std::vector<int> selected;
};

class CollectionViewTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The counter is static and outlives a test, so each one starts it from zero.
        Tile::loaded = 0;
        window_ = std::make_shared<Window>(Rect(0, 0, 500, 300), Window::kTitled);
        window_->makeKeyAndOrderFront();
        scroll_ = std::make_shared<ScrollView>(Rect(0, 0, 500, 300));
        collection_ = std::make_shared<CollectionView>(Rect(0, 0, 500, 300));
        // Has to precede any request for items: makeItemWithIdentifier gives nullptr for an
        // unregistered identifier, and the data source dereferences its result.
        collection_->registerItemFactory("tile", [] { return std::make_shared<Tile>(); });
        auto& layout = collection_->collectionViewLayout();
        layout.setItemSize({100, 80});
        layout.setMinimumInteritemSpacing(10);
        layout.setMinimumLineSpacing(20);
        layout.setSectionInset({5, 15, 5, 15});
        scroll_->setDocumentView(collection_);
        window_->contentView()->addSubview(scroll_);
        collection_->setDelegate(&tiles_);
        collection_->setDataSource(&tiles_);
    }
    void TearDown() override {
        // The collection view does not own these pointers, so they are cleared while tiles_ still
        // exists.
        collection_->setDataSource(nullptr);
        collection_->setDelegate(nullptr);
        UiTest::TearDown();
    }

    Tiles tiles_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<CollectionView> collection_;
};

TEST_F(CollectionViewTest, FlowLayoutWrapsLinesWithinTheInsets) {
    // 500 wide less 15 + 15: four 100-point items with 10 between fit on a line (430), a fifth does not.
    EXPECT_EQ(collection_->frameForItemAtIndex(0), Rect(15, 5, 100, 80));
    EXPECT_EQ(collection_->frameForItemAtIndex(3), Rect(345, 5, 100, 80));
    EXPECT_EQ(collection_->frameForItemAtIndex(4), Rect(15, 105, 100, 80));
    // Twenty items at four to a line make five lines with four gaps between the top and bottom
    // insets, 490 in all.
    EXPECT_EQ(collection_->frame().height(), 5 + 5 * 80 + 4 * 20 + 5);
    tiles_.wide = true;
    // Changing tiles_.wide goes through none of the layout's setters, so the dirty flag is raised
    // here.
    collection_->collectionViewLayout().invalidateLayout();
    collection_->reloadData();
    // A 200 × 40 item: the next no longer fits; items are centred across their line.
    EXPECT_EQ(collection_->frameForItemAtIndex(1), Rect(125, 25, 200, 40));
    // Item 2 still fits, from 335 to 435; item 3 would run from 445 to 545, past the limit of 485,
    // so it opens the second line.
    EXPECT_EQ(collection_->frameForItemAtIndex(3), Rect(15, 105, 100, 80));
}

TEST_F(CollectionViewTest, OnlyItemsInViewExistAndAreReused) {
    // The lines start at 5, 105 and 205; the fourth, at 305, lies just below the view.
    EXPECT_EQ(collection_->visibleItems().size(), 12u); // three lines of four show in 300 points
    ASSERT_NE(collection_->itemAtIndex(0), nullptr);
    EXPECT_EQ(std::any_cast<std::string>(collection_->itemAtIndex(0)->representedObject()), "tile 0");
    EXPECT_EQ(collection_->itemAtIndex(19), nullptr);
    // Far past the end: with 490 points of content in a 300-point view the last offset is 190.
    // There items 8 to 19 show, and the first line, which ends at 85, is out of view.
    scroll_->contentView().scrollToPoint({0, 1000});
    EXPECT_NE(collection_->itemAtIndex(19), nullptr);
    EXPECT_EQ(collection_->itemAtIndex(0), nullptr);
    // Twelve tiles at first and eight more for items 12 to 19 make 20 loads at most.
    EXPECT_LE(Tile::loaded, 20);
    int loaded = Tile::loaded;
    scroll_->contentView().scrollToPoint({0, 0});
    EXPECT_EQ(Tile::loaded, loaded); // scrolling back takes spare items
}

TEST_F(CollectionViewTest, ClicksSelectAsTheDelegateAllows) {
    collection_->setSelectable(true);
    auto click = [&](int index) {
        Rect frame = collection_->frameForItemAtIndex(index);
        // The frame is in the collection view's coordinates while the click goes to the window; a
        // null target view converts to window coordinates.
        headless().click(*window_, collection_->convertPointToView(frame.center(), nullptr));
    };
    click(1);
    EXPECT_EQ(collection_->selectionIndexPaths(), (std::set<IndexPath>{{0, 1}}));
    EXPECT_TRUE(collection_->itemAtIndex(1)->isSelected());
    click(3); // refused
    EXPECT_EQ(collection_->selectionIndexPaths(), (std::set<IndexPath>{{0, 1}}));
    // Multiple selection is off by default, so this click replaces item 1 rather than adding to
    // it.
    click(2);
    EXPECT_FALSE(collection_->itemAtIndex(1)->isSelected());
    // The refused click on item 3 leaves no entry, so the did-select call follows only the
    // accepted ones.
    EXPECT_EQ(tiles_.selected, (std::vector<int>{1, 2}));
    // Only items 0 and 1 remain, so the selected path of item 2 no longer names an item and the
    // reload drops it.
    tiles_.count = 2;
    collection_->reloadData();
    EXPECT_TRUE(collection_->selectionIndexPaths().empty());
}

TEST_F(CollectionViewTest, HorizontalRowScrollsAnItemToTheCentre) {
    auto& layout = collection_->collectionViewLayout();
    layout.setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
    layout.setSectionInset({});
    layout.setItemSize({135, 111});
    scroll_->setFrameSize({500, 111});
    collection_->reloadData();
    // Each item fills a line of the 111-point height; lines follow each other at the line spacing, 20.
    EXPECT_EQ(collection_->frameForItemAtIndex(5), Rect(5 * 155, 0, 135, 111));
    EXPECT_EQ(collection_->frame().width(), 20 * 155 - 20);
    collection_->scrollToItemsAtIndexPaths({{0, 10}}, CollectionView::kScrollPositionCenteredHorizontally);
    Rect visible = scroll_->documentVisibleRect();
    // Item 10 spans 1550 to 1685 with its middle at 1617.5, far enough from both ends for a
    // 500-point view to centre on it.
    EXPECT_DOUBLE_EQ(visible.midX(), collection_->frameForItemAtIndex(10).midX());
    EXPECT_NE(collection_->itemAtIndex(10), nullptr);
    collection_->scrollToItemsAtIndexPaths({{0, 19}}, CollectionView::kScrollPositionCenteredHorizontally);
    // Centring item 19, whose middle is at 3012.5, would need an offset of 2762.5, but 3080 points
    // of content allow only 2580.
    EXPECT_DOUBLE_EQ(scroll_->documentVisibleRect().maxX(), collection_->frame().width()); // clamped at the end
}

} // namespace
} // namespace ui
