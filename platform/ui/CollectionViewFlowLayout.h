#pragma once

#include "platform/ui/EdgeInsets.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Rect.h"

#include <map>
#include <vector>

namespace ui {

class CollectionView;

// Places a collection view's items in lines. Scrolling vertically, the lines run left to right and wrap at the
// collection view's width less the section insets; scrolling horizontally, they run top to bottom and wrap at its
// height. Items in a line follow each other at the minimum interitem spacing from the line's start and are centred
// across it; lines follow each other at the minimum line spacing; each section starts a new line and has its
// insets around it. Item sizes, insets and spacings come from the delegate's flow-layout methods where it has them.
class CollectionViewFlowLayout {
public:
    enum class ScrollDirection { Vertical = 0, Horizontal = 1 };

    Size itemSize() const { return itemSize_; }
    void setItemSize(Size size);
    double minimumInteritemSpacing() const { return interitem_; }
    void setMinimumInteritemSpacing(double spacing);
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(EdgeInsets insets);
    ScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(ScrollDirection direction);

    // Lays out every item for the collection view's current contents and size.
    void prepareLayout(CollectionView& collectionView);
    bool needsPrepare() const { return dirty_; }
    void invalidateLayout() { dirty_ = true; }

    Size collectionViewContentSize() const { return contentSize_; }
    // The zero rectangle for an index path that has no item.
    Rect frameForItemAtIndexPath(const IndexPath& path) const;
    std::vector<IndexPath> indexPathsForItemsInRect(const Rect& rect) const;

private:
    Size itemSize_{50, 50};
    double interitem_ = 10.0;
    double lineSpacing_ = 10.0;
    EdgeInsets sectionInset_;
    ScrollDirection direction_ = ScrollDirection::Vertical;
    bool dirty_ = true;
    Size contentSize_;
    std::map<IndexPath, Rect> frames_;
};

} // namespace ui
