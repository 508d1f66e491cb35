/*
 * Shows a data source's items, keeping item objects on show only for the index paths the layout
 * places in the visible rectangle. Scrolls, resizes, reloads and drawing all lead to
 * layoutVisibleItems, which prepares a stale layout, recycles items that left and fetches or
 * repositions the wanted ones. Recycled items wait in a pool per identifier until the data source
 * asks for one through makeItemWithIdentifier. The selection is held as index paths apart from the
 * items, so it outlasts recycling.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace ui {
namespace {

constexpr size_t kPoolSizePerIdentifier = 32;

} // namespace

CollectionView::CollectionView(Rect frame) : View(frame), layout_(std::make_shared<CollectionViewFlowLayout>()) {}

CollectionView::~CollectionView() {
    scrollObservation_.reset();
    // Items are shared, so one on show may outlive this view if someone else holds it; its pointer
    // back is cleared.
    for (auto& [path, item] : items_) {
        item->setCollectionView(nullptr);
    }
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate) {
    delegate_ = delegate;
    layout_->invalidateLayout();
    layoutVisibleItems();
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    // A null argument gives a fresh flow layout, as the other methods use layout_ without a check.
    layout_ = layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>();
    layout_->invalidateLayout();
    layoutVisibleItems();
}

void CollectionView::registerItemFactory(const std::string& identifier, ItemFactory factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewItem> CollectionView::makeItemWithIdentifier(const std::string& identifier,
                                                                           const IndexPath&) {
    auto pool = reusePool_.find(identifier);
    if (pool != reusePool_.end() && !pool->second.empty()) {
        auto item = std::move(pool->second.back());
        pool->second.pop_back();
        item->prepareForReuse();
        return item;
    }
    auto factory = factories_.find(identifier);
    if (factory == factories_.end() || !factory->second) {
        return nullptr;
    }
    auto item = factory->second();
    if (item) {
        // recycleItem pools by this identifier; an item without one is dropped when it leaves the
        // view.
        item->setIdentifier(identifier);
    }
    return item;
}

int CollectionView::numberOfSections() {
    if (countsDirty_) {
        // Cleared before the data source is asked, so if it calls back for a count it gets those
        // gathered so far instead of starting the query again.
        countsDirty_ = false;
        counts_.clear();
        int sections = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInCollectionView(*this)) : 0;
        for (int s = 0; s < sections; ++s) {
            counts_.push_back(std::max(0, dataSource_->collectionViewNumberOfItemsInSection(*this, s)));
        }
    }
    return static_cast<int>(counts_.size());
}

int CollectionView::numberOfItemsInSection(int section) {
    int sections = numberOfSections();
    return section >= 0 && section < sections ? counts_[static_cast<size_t>(section)] : 0;
}

CollectionViewItem* CollectionView::itemAtIndexPath(const IndexPath& path) const {
    auto it = items_.find(path);
    return it == items_.end() ? nullptr : it->second.get();
}

std::vector<CollectionViewItem*> CollectionView::visibleItems() const {
    std::vector<CollectionViewItem*> out;
    for (const auto& [path, item] : items_) {
        out.push_back(item.get());
    }
    return out;
}

std::set<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::set<IndexPath> out;
    for (const auto& [path, item] : items_) {
        out.insert(path);
    }
    return out;
}

// Inside a clip view the room is what the clip view shows. This view's own size is grown to fit
// the content, so laying out by it would feed the result back into the next layout.
Size CollectionView::layoutRoom() const {
    if (auto* clip = dynamic_cast<ClipView*>(superview())) {
        return clip->bounds().size;
    }
    return bounds().size;
}

void CollectionView::prepareLayoutIfNeeded() {
    Size room = layoutRoom();
    // A resize of the clip view is noticed here, by comparing its room with the one used last
    // time.
    if (room != lastRoom_) {
        lastRoom_ = room;
        layout_->invalidateLayout();
    }
    if (layout_->needsPrepare()) {
        layout_->prepareLayout(*this);
        updateDocumentSize();
    }
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& path) {
    prepareLayoutIfNeeded();
    return layout_->frameForItemAtIndexPath(path);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) {
    prepareLayoutIfNeeded();
    // The one-point square only finds candidates. For a point at x = 100 it reaches to 101 and can
    // meet an item that starts at 100.5, so each frame is then tested against the point itself.
    for (const IndexPath& path : layout_->indexPathsForItemsInRect({point, {1, 1}})) {
        if (layout_->frameForItemAtIndexPath(path).contains(point)) {
            return path;
        }
    }
    return std::nullopt;
}

void CollectionView::updateDocumentSize() {
    if (sizing_ || !dynamic_cast<ClipView*>(superview())) {
        return;
    }
    // Resizing and tiling can both lead back to layoutVisibleItems. The flag makes such calls
    // return at once, as the pass that led here is still preparing its layout.
    sizing_ = true;
    Size content = layout_->collectionViewContentSize();
    Size room = layoutRoom();
    // The view fills at least the clip view: content of 2700 by 111 in a room of 400 by 300 gives
    // 2700 by 300.
    Size size(std::max(content.width, room.width), std::max(content.height, room.height));
    if (size != frame().size) {
        View::setFrameSize(size);
        if (auto* scrollView = ScrollView::enclosingScrollView(*this)) {
            scrollView->tile();
        }
    }
    sizing_ = false;
}

CollectionViewItem* CollectionView::ensureItem(const IndexPath& path) {
    if (auto* existing = itemAtIndexPath(path)) {
        existing->view()->setFrame(layout_->frameForItemAtIndexPath(path));
        return existing;
    }
    if (!dataSource_) {
        return nullptr;
    }
    auto item = dataSource_->collectionViewItemForRepresentedObjectAtIndexPath(*this, path);
    // Nothing is recorded for the path, so the next layout pass asks the data source again.
    if (!item) {
        return nullptr;
    }
    // Set before view() is asked for, so code that runs while the view loads can already find the
    // collection view.
    item->setCollectionView(this);
    const auto& view = item->view();
    view->setFrame(layout_->frameForItemAtIndexPath(path));
    addSubview(view);
    // Set either way, because a pooled item may still carry the state of the path it stood for
    // before.
    item->setSelected(selection_.count(path) > 0);
    items_[path] = item;
    return item.get();
}

void CollectionView::recycleItem(const IndexPath& path) {
    auto it = items_.find(path);
    if (it == items_.end()) {
        return;
    }
    auto item = std::move(it->second);
    items_.erase(it);
    // Asking for view() could load a view just to remove it.
    if (item->isViewLoaded()) {
        item->view()->removeFromSuperview();
    }
    if (!item->identifier().empty()) {
        auto& pool = reusePool_[item->identifier()];
        // Beyond the limit the item is let go instead of pooled.
        if (pool.size() < kPoolSizePerIdentifier) {
            pool.push_back(std::move(item));
        }
    }
}

void CollectionView::layoutVisibleItems() {
    if (sizing_) {
        return;
    }
    prepareLayoutIfNeeded();
    // Read after the layout is prepared, since that can resize this view.
    Rect visible = visibleRect();
    std::vector<IndexPath> wanted = layout_->indexPathsForItemsInRect(visible);
    std::set<IndexPath> keep(wanted.begin(), wanted.end());
    // Collected first, because recycleItem erases from items_ and would break the iteration.
    // reloadData does the same.
    std::vector<IndexPath> gone;
    for (const auto& [path, item] : items_) {
        if (!keep.count(path)) {
            gone.push_back(path);
        }
    }
    // Recycling comes before fetching, so items that just left can serve the paths that just
    // appeared.
    for (const IndexPath& path : gone) {
        recycleItem(path);
    }
    for (const IndexPath& path : wanted) {
        ensureItem(path);
    }
}

void CollectionView::reloadData() {
    // Has to precede the selection check below, which then reads fresh counts. With items 2 and 7
    // of a section selected and five items left in it, only 2 stays selected.
    countsDirty_ = true;
    std::vector<IndexPath> all;
    for (const auto& [path, item] : items_) {
        all.push_back(path);
    }
    for (const IndexPath& path : all) {
        recycleItem(path);
    }
    // Selected items that are gone leave the selection.
    std::set<IndexPath> kept;
    for (const IndexPath& path : selection_) {
        if (path.item < numberOfItemsInSection(path.section)) {
            kept.insert(path);
        }
    }
    selection_ = std::move(kept);
    layout_->invalidateLayout();
    layoutVisibleItems();
    setNeedsDisplay(true);
}

void CollectionView::reloadItemsAtIndexPaths(const std::set<IndexPath>& paths) {
    for (const IndexPath& path : paths) {
        // Paths not on show are skipped, as the data source is asked for them when they appear.
        // The counts are not read again here.
        if (items_.count(path)) {
            recycleItem(path);
            ensureItem(path);
        }
    }
}

void CollectionView::applySelection() {
    for (auto& [path, item] : items_) {
        item->setSelected(selection_.count(path) > 0);
    }
}

// Paths are stored as given, including those off screen, whose items take their state in
// ensureItem. The delegate hears nothing from the selection setters; mouseDown makes those calls
// itself.
void CollectionView::setSelectionIndexPaths(std::set<IndexPath> paths) {
    selection_ = std::move(paths);
    applySelection();
}

void CollectionView::selectItemsAtIndexPaths(const std::set<IndexPath>& paths) {
    selection_.insert(paths.begin(), paths.end());
    applySelection();
}

void CollectionView::deselectItemsAtIndexPaths(const std::set<IndexPath>& paths) {
    for (const IndexPath& path : paths) {
        selection_.erase(path);
    }
    applySelection();
}

void CollectionView::setBackgroundColors(std::vector<Color> colors) {
    backgroundColors_ = std::move(colors);
    setNeedsDisplay(true);
}

void CollectionView::scrollToItemsAtIndexPaths(const std::set<IndexPath>& paths, uint32_t scrollPosition) {
    ClipView* clip = ClipView::enclosingClipView(*this);
    if (!clip || paths.empty()) {
        return;
    }
    Rect target;
    for (const IndexPath& path : paths) {
        target = target.unionWith(frameForItemAtIndexPath(path));
    }
    if (target.isEmpty() || !clip->documentView()) {
        return;
    }
    target = clip->documentView()->convertRectFromView(target, this);
    Rect visible = clip->bounds();
    Point origin = visible.origin;
    // Centred wins over left, and left over right. With no horizontal flag the view moves only if
    // the target sticks out. For a target from 900 to 1035 and 0 to 400 showing, centred gives
    // 967.5 - 200 = 767.5, while right or no flag gives 1035 - 400 = 635.
    if (scrollPosition & kScrollPositionCenteredHorizontally) {
        origin.x = target.midX() - visible.width() / 2;
    } else if (scrollPosition & kScrollPositionLeft) {
        origin.x = target.minX();
    } else if (scrollPosition & kScrollPositionRight) {
        origin.x = target.maxX() - visible.width();
    } else if (target.minX() < visible.minX()) {
        origin.x = target.minX();
    } else if (target.maxX() > visible.maxX()) {
        origin.x = target.maxX() - visible.width();
    }
    // In the flipped collection view the top is the small y.
    if (scrollPosition & kScrollPositionCenteredVertically) {
        origin.y = target.midY() - visible.height() / 2;
    } else if (scrollPosition & kScrollPositionTop) {
        origin.y = target.minY();
    } else if (scrollPosition & kScrollPositionBottom) {
        origin.y = target.maxY() - visible.height();
    } else if (target.minY() < visible.minY()) {
        origin.y = target.minY();
    } else if (target.maxY() > visible.maxY()) {
        origin.y = target.maxY() - visible.height();
    }
    clip->scrollToPoint(origin);
    // Called directly because the clip view may have its notifications switched off, or this view
    // may sit deeper in the document and not observe it.
    layoutVisibleItems();
}

void CollectionView::setFrameSize(Size size) {
    View::setFrameSize(size);
    if (!sizing_) {
        layoutVisibleItems();
    }
}

void CollectionView::viewDidMoveToSuperview() {
    scrollObservation_.reset();
    if (auto* clip = dynamic_cast<ClipView*>(superview())) {
        scrollObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ClipView::kBoundsDidChangeNotification, clip, nullptr,
            [this](const fnd::NotificationCenter::Notification&) { layoutVisibleItems(); });
    }
    // The room comes from the superview, so a layout prepared under the old one no longer holds.
    layout_->invalidateLayout();
    layoutVisibleItems();
}

void CollectionView::drawRect(const Rect& dirtyRect) {
    // Catches changes of the visible part that came without a notification or resize.
    layoutVisibleItems();
    auto* context = GraphicsContext::current();
    if (!context || backgroundColors_.empty()) {
        return;
    }
    context->setFillColor(backgroundColors_.front());
    context->fillRect(dirtyRect, CompositingOperation::SourceOver);
}

void CollectionView::mouseDown(const Event& event) {
    if (!selectable_) {
        View::mouseDown(event);
        return;
    }
    auto path = indexPathForItemAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    bool toggle = allowsMultipleSelection_ && (event.modifierFlags() & Event::kCommandFlag);
    if (!path) {
        if (allowsEmptySelection_ && !selection_.empty() && !toggle) {
            std::set<IndexPath> leaving = selection_;
            if (delegate_) {
                // The delegate may narrow the set. If it returns an empty one, the selection stays
                // and no did-deselect call follows.
                leaving = delegate_->collectionViewShouldDeselectItemsAtIndexPaths(*this, leaving);
            }
            deselectItemsAtIndexPaths(leaving);
            if (delegate_ && !leaving.empty()) {
                delegate_->collectionViewDidDeselectItemsAtIndexPaths(*this, leaving);
            }
        }
        return;
    }
    if (toggle && selection_.count(*path)) {
        std::set<IndexPath> leaving{*path};
        if (delegate_) {
            leaving = delegate_->collectionViewShouldDeselectItemsAtIndexPaths(*this, leaving);
        }
        deselectItemsAtIndexPaths(leaving);
        if (delegate_ && !leaving.empty()) {
            delegate_->collectionViewDidDeselectItemsAtIndexPaths(*this, leaving);
        }
        return;
    }
    std::set<IndexPath> chosen{*path};
    if (delegate_) {
        chosen = delegate_->collectionViewShouldSelectItemsAtIndexPaths(*this, chosen);
    }
    // A refusal returns before anything is deselected, so the old selection stays whole.
    if (chosen.empty()) {
        return;
    }
    // A plain click replaces the selection. With 1, 2 and 3 selected, a click on 2 drops 1 and 3,
    // and the delegate hears of those leaving before it hears of 2 being selected.
    if (!toggle) {
        std::set<IndexPath> leaving;
        for (const IndexPath& p : selection_) {
            if (!chosen.count(p)) {
                leaving.insert(p);
            }
        }
        deselectItemsAtIndexPaths(leaving);
        if (delegate_ && !leaving.empty()) {
            delegate_->collectionViewDidDeselectItemsAtIndexPaths(*this, leaving);
        }
    }
    selectItemsAtIndexPaths(chosen);
    if (delegate_) {
        delegate_->collectionViewDidSelectItemsAtIndexPaths(*this, chosen);
    }
}

} // namespace ui
