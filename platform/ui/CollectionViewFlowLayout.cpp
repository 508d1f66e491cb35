/*
 * Computes a frame for each item of a collection view by filling lines and stacking them, then
 * answers lookups from the stored map. The setters only mark the layout dirty; frames change when
 * prepareLayout next runs, so until then lookups give the previous pass's results. prepareLayout
 * pulls the room and the counts from the collection view and the overrides from its delegate.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"

#include <algorithm>

namespace ui {

void CollectionViewFlowLayout::setItemSize(Size size) {
    itemSize_ = size;
    dirty_ = true;
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    interitem_ = spacing;
    dirty_ = true;
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    lineSpacing_ = spacing;
    dirty_ = true;
}

void CollectionViewFlowLayout::setSectionInset(EdgeInsets insets) {
    sectionInset_ = insets;
    dirty_ = true;
}

void CollectionViewFlowLayout::setScrollDirection(ScrollDirection direction) {
    direction_ = direction;
    dirty_ = true;
}

void CollectionViewFlowLayout::prepareLayout(CollectionView& collectionView) {
    // Cleared before the delegate is called, so an invalidateLayout made from one of its methods
    // during this pass still marks the layout for another.
    dirty_ = false;
    frames_.clear();
    // Null when there is no delegate or it lacks the flow-layout interface; the layout's own
    // values then apply throughout.
    auto* sizing = dynamic_cast<CollectionViewDelegateFlowLayout*>(collectionView.delegate());
    bool vertical = direction_ == ScrollDirection::Vertical;
    Size room = collectionView.layoutRoom();
    // Work in "along the line" (a) and "across the lines" (b) coordinates, then map back.
    double lineLength = vertical ? room.width : room.height;
    double b = 0.0;
    double maxA = 0.0;
    int sections = collectionView.numberOfSections();
    for (int section = 0; section < sections; ++section) {
        EdgeInsets inset = sectionInset_;
        double interitem = interitem_;
        double lineSpacing = lineSpacing_;
        if (sizing) {
            inset = sizing->collectionViewLayoutInsetForSectionAtIndex(collectionView, *this, section).value_or(inset);
            interitem =
                sizing->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(collectionView, *this, section)
                    .value_or(interitem);
            lineSpacing =
                sizing->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(collectionView, *this, section)
                    .value_or(lineSpacing);
        }
        double startA = vertical ? inset.left : inset.top;
        double endA = lineLength - (vertical ? inset.right : inset.bottom);
        b += vertical ? inset.top : inset.left;
        int count = collectionView.numberOfItemsInSection(section);
        struct Placed {
            IndexPath path;
            Size size;
            double a;
        };
        std::vector<Placed> line;
        double a = startA;
        double thickness = 0.0;
        // Items wait in line until its thickness, that of the thickest item, is known, because
        // centring depends on it: in an 80-high line a 40-high item sits (80 - 40) / 2 = 20 below
        // b.
        auto finishLine = [&] {
            for (const Placed& p : line) {
                double across = vertical ? p.size.height : p.size.width;
                double offset = b + (thickness - across) / 2;
                frames_[p.path] = vertical ? Rect(p.a, offset, p.size.width, p.size.height)
                                           : Rect(offset, p.a, p.size.width, p.size.height);
                maxA = std::max(maxA, p.a + (vertical ? p.size.width : p.size.height));
            }
            line.clear();
        };
        for (int item = 0; item < count; ++item) {
            IndexPath path(section, item);
            Size size = itemSize_;
            if (sizing) {
                size = sizing->collectionViewLayoutSizeForItemAtIndexPath(collectionView, *this, path).value_or(size);
            }
            double along = vertical ? size.width : size.height;
            double across = vertical ? size.height : size.width;
            // The empty check keeps an item longer than the line from first closing an empty line,
            // which would add a stray line spacing above it; it stands alone and overhangs
            // instead.
            if (!line.empty() && a + along > endA) {
                finishLine();
                b += thickness + lineSpacing;
                a = startA;
                thickness = 0.0;
            }
            line.push_back({path, size, a});
            a += along + interitem;
            thickness = std::max(thickness, across);
        }
        // Places the last line, which no wrap has closed. In an empty section nothing is placed
        // and b grows by the insets alone.
        finishLine();
        b += thickness + (vertical ? inset.bottom : inset.right);
        maxA = std::max(maxA, lineLength);
    }
    // Along the line the content is at least the room and grows with an overhanging item; across
    // the lines it is just the running b, which can be less than the room.
    contentSize_ = vertical ? Size(std::max(maxA, room.width), b) : Size(b, std::max(maxA, room.height));
}

Rect CollectionViewFlowLayout::frameForItemAtIndexPath(const IndexPath& path) const {
    auto it = frames_.find(path);
    return it == frames_.end() ? Rect() : it->second;
}

// Tests every stored frame, so the cost grows with all items, not with those in the rectangle;
// paths come back in the map's order.
std::vector<IndexPath> CollectionViewFlowLayout::indexPathsForItemsInRect(const Rect& rect) const {
    std::vector<IndexPath> paths;
    for (const auto& [path, frame] : frames_) {
        if (frame.intersects(rect)) {
            paths.push_back(path);
        }
    }
    return paths;
}

} // namespace ui
