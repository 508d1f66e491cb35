#pragma once

#include "platform/ui/IndexPath.h"

#include <set>

namespace ui {

class CollectionView;

// Follows a collection view's selection; every method has a default. The should-methods answer the index paths
// that may change.
class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;

    virtual std::set<IndexPath> collectionViewShouldSelectItemsAtIndexPaths(CollectionView&,
                                                                            const std::set<IndexPath>& paths) {
        return paths;
    }
    virtual void collectionViewDidSelectItemsAtIndexPaths(CollectionView&, const std::set<IndexPath>&) {}
    virtual std::set<IndexPath> collectionViewShouldDeselectItemsAtIndexPaths(CollectionView&,
                                                                              const std::set<IndexPath>& paths) {
        return paths;
    }
    virtual void collectionViewDidDeselectItemsAtIndexPaths(CollectionView&, const std::set<IndexPath>&) {}
};

} // namespace ui
