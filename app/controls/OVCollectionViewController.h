#pragma once

#include "app/controls/OVCollectionViewDatasource.h"
#include "app/controls/OVCollectionViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

class OVCustomScrollView;
class OVCustomScroller;

// One horizontal row of tiles in a scroll view with the product's scrollers. Owners set the data source, the
// delegate, the presentation mode and the knob look before the view loads, then scroll by index or point. Both are
// held weakly; the bounds observation ends with the controller. The row needs no choice of collection-view kind
// here: the platform's one collection view is the data-source kind.
class OVCollectionViewController : public ui::ViewController,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegate,
                                   public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr ui::Size kDefaultItemSize{130, 120};
    static constexpr ui::Size kItemSizeLimit{130, 200};
    // The collection view's centring position for scrollToIndex.
    static constexpr uint32_t kCentredHorizontally = ui::CollectionView::kScrollPositionCenteredHorizontally;

    OVCollectionViewController();
    ~OVCollectionViewController() override;

    std::weak_ptr<OVCollectionViewDatasource> datasource;
    std::weak_ptr<OVCollectionViewDelegate> delegate;
    uint64_t presentMode = 1;
    // Off until the owner asks for the knob.
    bool shouldDrawKnob = false;
    std::optional<ui::Color> knobColor;

    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return theNewCollectionView_; }
    const std::shared_ptr<OVCustomScrollView>& scrollView() const { return theNewScrollView_; }

    void reloadItems();
    ui::CollectionViewItem* itemAtIndex(int index) const;

    double scrollbarHeight();
    ui::Rect scrollPosition() const;
    ui::Rect frameForIndex(int index);
    // Only a tile wholly inside the visible part counts; with no tiles neither end is visible.
    bool isFirstItemVisible();
    bool isLastItemVisible();

    void scrollToOffset(ui::Point point);
    void scrollToNewPoint(ui::Point point);
    // Centres the tile horizontally without animation; −1 leaves the row where it is.
    void scrollToIndex(int index);
    void scrollWithAnimationToIndex(int index);
    void scrollToBegining();
    void scrollToEnd();

    // Pins the view's edges to the container's.
    static void addConstraintwithItem(const std::shared_ptr<ui::View>& view, ui::View& container);

    // The collection view's questions.
    int collectionViewNumberOfItemsInSection(ui::CollectionView& view, int section) override;
    std::shared_ptr<ui::CollectionViewItem>
    collectionViewItemForRepresentedObjectAtIndexPath(ui::CollectionView& view, const ui::IndexPath& path) override;
    std::optional<ui::Size> collectionViewLayoutSizeForItemAtIndexPath(ui::CollectionView& view,
                                                                       ui::CollectionViewFlowLayout&,
                                                                       const ui::IndexPath& path) override;

private:
    void loadCollectionView();
    void initializeNewCollectionView();
    void boundsDidChange();
    int itemCount();
    void animateScrollToRect(const ui::Rect& frame);

    std::shared_ptr<OVCustomScrollView> theNewScrollView_;
    std::shared_ptr<ui::CollectionView> theNewCollectionView_;
    std::shared_ptr<OVCustomScroller> theNewScroller1_;
    std::shared_ptr<OVCustomScroller> theNewScroller2_;
    std::shared_ptr<fnd::NotificationCenter::Observation> boundsObservation_;
};
