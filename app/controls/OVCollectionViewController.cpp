/*
 * Builds a row of tiles in a scroll view, fills it from the data source and scrolls it by index,
 * point or rectangle. loadView makes the views; viewDidLoad then pins the scroll view, reads the
 * owner's settings, loads the tiles and starts watching the clip view, whose moves go on to the
 * delegate. The knob look and the background are read only in that pass, so a later change to them
 * does not reach the row. Data source and delegate are locked afresh at each use, and a missing
 * one means an empty row or a move that goes untold.
 */
#include "app/controls/OVCollectionViewController.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomScrollView.h"
#include "app/controls/OVCustomScroller.h"
#include "app/core/OVRouterBase.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/ClipViewAnimator.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"

OVCollectionViewController::OVCollectionViewController() = default;

OVCollectionViewController::~OVCollectionViewController() {
    // The handler captures a bare this, and the scroll view can outlive the controller through
    // scrollView(). Without this step a later scroll would call into a destroyed object. The
    // observation is null when the view never loaded.
    if (boundsObservation_) {
        fnd::NotificationCenter::defaultCenter().remove(boundsObservation_);
    }
    // The collection view was given this controller as a plain pointer and may be held by others
    // too, so both links are cut before the controller goes.
    if (theNewCollectionView_) {
        theNewCollectionView_->setDataSource(nullptr);
        theNewCollectionView_->setDelegate(nullptr);
    }
}

void OVCollectionViewController::loadView() {
    // Only a starting size: an owner can resize the view, and the scroll view follows through the
    // constraints made in loadCollectionView.
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 600, 130)));
    theNewScrollView_ = std::make_shared<OVCustomScrollView>(view()->bounds());
    theNewCollectionView_ = std::make_shared<ui::CollectionView>(view()->bounds());
    theNewCollectionView_->collectionViewLayout().setScrollDirection(
        ui::CollectionViewFlowLayout::ScrollDirection::Horizontal);
    theNewScrollView_->setDocumentView(theNewCollectionView_);
    theNewScroller1_ = std::make_shared<OVCustomScroller>();
    theNewScroller2_ = std::make_shared<OVCustomScroller>();
    theNewScrollView_->setHorizontalScroller(theNewScroller1_);
    theNewScrollView_->setVerticalScroller(theNewScroller2_);
}

void OVCollectionViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    theNewScrollView_->setAutohidesScrollers(true);
    loadCollectionView();
}

void OVCollectionViewController::loadCollectionView() {
    if (auto source = datasource.lock()) {
        if (auto identifier = source->identifierForCollectionViewController(*this)) {
            theNewCollectionView_->setIdentifier(*identifier);
        }
    }
    theNewScrollView_->setWantsLayer(false);
    // Added before pinning, because addConstraintwithItem does not add the view itself and
    // constraints between two views need a common ancestor.
    view()->addSubview(theNewScrollView_);
    addConstraintwithItem(theNewScrollView_, *view());
    initializeNewCollectionView();
}

void OVCollectionViewController::initializeNewCollectionView() {
    theNewCollectionView_->setDataSource(this);
    theNewCollectionView_->setDelegate(this);
    // Minimum and maximum are the same 130 × 200, but the size of a tile comes from
    // collectionViewLayoutSizeForItemAtIndexPath: 130 × 120, or what the source asks for.
    theNewCollectionView_->setMinItemSize(kItemSizeLimit);
    theNewCollectionView_->setMaxItemSize(kItemSizeLimit);
    for (const auto& scroller : {theNewScroller1_, theNewScroller2_}) {
        scroller->setShouldDrawKnob(shouldDrawKnob);
        scroller->setKnobColor(knobColor);
    }
    std::optional<ui::Color> background;
    if (auto source = datasource.lock()) {
        background = source->collectionViewBackgroundColor();
    }
    // A colour from the source wins over the router. The router is asked once per load, so a
    // headphone UI that appears later does not recolour the row.
    if (!background) {
        background = OVRouterBase::shared().isHeadphoneUIPresented() ? color232529_2() : ui::Color::black();
    }
    theNewCollectionView_->setBackgroundColors({*background});
    theNewScrollView_->setHasVerticalScroller(false);
    theNewScrollView_->setHasHorizontalScroller(true);
    theNewCollectionView_->reloadData();
    // Registered after the set-up and the first reload, so bounds changes during those do not
    // reach the delegate. Naming the clip view as the sender keeps out the moves of other scroll
    // views.
    boundsObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::ClipView::kBoundsDidChangeNotification, &theNewScrollView_->contentView(), nullptr,
        [this](const fnd::NotificationCenter::Notification&) { boundsDidChange(); });
}

void OVCollectionViewController::boundsDidChange() {
    if (auto listener = delegate.lock()) {
        listener->boundsDidChange();
    }
}

void OVCollectionViewController::addConstraintwithItem(const std::shared_ptr<ui::View>& view, ui::View& container) {
    if (!view) {
        return;
    }
    // Otherwise the autoresizing mask would be turned into constraints of its own, which can
    // conflict with the four below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        view->leadingAnchor().constraintEqualToAnchor(container.leadingAnchor()),
        view->trailingAnchor().constraintEqualToAnchor(container.trailingAnchor()),
        view->topAnchor().constraintEqualToAnchor(container.topAnchor()),
        view->bottomAnchor().constraintEqualToAnchor(container.bottomAnchor()),
    });
}

void OVCollectionViewController::reloadItems() {
    // The collection view does not exist until the view loads, so the pointer on the next line
    // would be null without this.
    loadViewIfNeeded();
    theNewCollectionView_->reloadData();
}

ui::CollectionViewItem* OVCollectionViewController::itemAtIndex(int index) const {
    // Does not load the view: before loading, the answer is nullptr.
    return theNewCollectionView_ ? theNewCollectionView_->itemAtIndex(index) : nullptr;
}

int OVCollectionViewController::itemCount() {
    auto source = datasource.lock();
    // Counts from the source and not from the last reload, so this can differ from what the
    // collection view shows until reloadItems() runs. Gives 0 before the view loads or once the
    // source is gone.
    return source && theNewCollectionView_ ? source->numberOfItemsForCollectionView(*theNewCollectionView_) : 0;
}

double OVCollectionViewController::scrollbarHeight() {
    loadViewIfNeeded();
    if (!theNewScrollView_->hasHorizontalScroller()) {
        return 0.0;
    }
    const auto& scroller = theNewScrollView_->horizontalScroller();
    return scroller ? scroller->frame().height() : 0.0;
}

ui::Rect OVCollectionViewController::scrollPosition() const {
    return theNewScrollView_ ? theNewScrollView_->documentVisibleRect() : ui::Rect{};
}

ui::Rect OVCollectionViewController::frameForIndex(int index) {
    loadViewIfNeeded();
    return theNewCollectionView_->frameForItemAtIndex(index);
}

bool OVCollectionViewController::isFirstItemVisible() {
    // itemCount() gives 0 until the view has loaded, so asking early answers false and does not
    // load it.
    int count = itemCount();
    if (count == 0) {
        return false;
    }
    ui::Rect frame = frameForIndex(0);
    // A tile whose frame is empty counts as not visible.
    return !frame.isEmpty() && theNewCollectionView_->visibleRect().contains(frame);
}

bool OVCollectionViewController::isLastItemVisible() {
    int count = itemCount();
    if (count == 0) {
        return false;
    }
    ui::Rect frame = frameForIndex(count - 1);
    return !frame.isEmpty() && theNewCollectionView_->visibleRect().contains(frame);
}

void OVCollectionViewController::scrollToOffset(ui::Point point) {
    loadViewIfNeeded();
    // Jumps at once, in contrast to scrollToNewPoint.
    theNewScrollView_->contentView().scrollToPoint(point);
}

void OVCollectionViewController::scrollToNewPoint(ui::Point point) {
    loadViewIfNeeded();
    // The closure captures the parameter by reference, so it has to run before this call returns.
    // The move itself plays out afterwards, and scrollPosition() still gives the old place right
    // after the call.
    ui::AnimationContext::runAnimationGroup([&](ui::AnimationContext& context) {
        context.setAllowsImplicitAnimation(true);
        ui::ClipViewAnimator(theNewScrollView_->contentView()).scrollToPoint(point);
    });
}

void OVCollectionViewController::scrollToIndex(int index) {
    loadViewIfNeeded();
    // Exactly −1 is filtered out, after the view has been loaded; other indexes go on as they are.
    if (index == -1) {
        return;
    }
    // The braces build a set of one index path, section 0 and item index.
    theNewCollectionView_->scrollToItemsAtIndexPaths({{0, index}}, kCentredHorizontally);
}

// Needs a loaded view. Its callers see to that by passing the result of frameForIndex, which loads
// it. The row moves only as far as it takes to show the rectangle, so the tile is not centred as
// in scrollToIndex.
void OVCollectionViewController::animateScrollToRect(const ui::Rect& frame) {
    ui::AnimationContext::runAnimationGroup([&](ui::AnimationContext& context) {
        context.setAllowsImplicitAnimation(true);
        ui::ClipViewAnimator(theNewScrollView_->contentView()).scrollRectToVisible(frame);
    });
}

void OVCollectionViewController::scrollWithAnimationToIndex(int index) {
    animateScrollToRect(frameForIndex(index));
}

void OVCollectionViewController::scrollToBegining() {
    animateScrollToRect(frameForIndex(0));
}

void OVCollectionViewController::scrollToEnd() {
    animateScrollToRect(frameForIndex(itemCount() - 1));
}

// The section is ignored, since the row has just one. Once the source is gone the count is 0, so
// the next reload empties the row.
int OVCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView& view, int) {
    auto source = datasource.lock();
    return source ? source->numberOfItemsForCollectionView(view) : 0;
}

std::shared_ptr<ui::CollectionViewItem>
OVCollectionViewController::collectionViewItemForRepresentedObjectAtIndexPath(ui::CollectionView& view,
                                                                              const ui::IndexPath& path) {
    auto source = datasource.lock();
    return source ? source->itemAtIndex(path.item, view) : nullptr;
}

std::optional<ui::Size> OVCollectionViewController::collectionViewLayoutSizeForItemAtIndexPath(
    ui::CollectionView& view, ui::CollectionViewFlowLayout&, const ui::IndexPath& path) {
    auto source = datasource.lock();
    // A missing source and a source without an opinion end alike, at 130 × 120. A source that
    // answers 90 × 60 gets just that.
    std::optional<ui::Size> size = source ? source->collectionViewCellSize(view, path.item) : std::nullopt;
    return size.value_or(kDefaultItemSize);
}
