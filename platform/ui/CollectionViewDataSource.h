#pragma once

#include "platform/ui/IndexPath.h"

#include <memory>

namespace ui {

class CollectionView;
class CollectionViewItem;

// Supplies a collection view's sections and items; every method has a default.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;

    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int collectionViewNumberOfItemsInSection(CollectionView&, int) { return 0; }
    // Usually from the collection view's makeItemWithIdentifier.
    virtual std::shared_ptr<CollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(CollectionView&,
                                                                                                  const IndexPath&) {
        return nullptr;
    }
};

} // namespace ui
