/*
 * Optional overrides for the flow layout, which finds them by a dynamic_cast of the collection
 * view's delegate, so a class must derive from this interface as well as from the delegate one. An
 * empty optional falls back to the layout's own property.
 */
#pragma once

#include "platform/ui/EdgeInsets.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Size.h"

#include <optional>

namespace ui {

class CollectionView;
class CollectionViewFlowLayout;

// Mixed into a collection view's delegate to size items and sections one by one; nullopt keeps the layout's value.
class CollectionViewDelegateFlowLayout {
public:
    virtual ~CollectionViewDelegateFlowLayout() = default;

    // Asked once per item in each layout pass, after the three section values below have been
    // asked once for that item's section.
    virtual std::optional<Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout&,
                                                                           const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> collectionViewLayoutInsetForSectionAtIndex(CollectionView&,
                                                                                 CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<double>
    collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<double>
    collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
};

} // namespace ui
