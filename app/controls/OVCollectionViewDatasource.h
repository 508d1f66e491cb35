#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Size.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class CollectionView;
class CollectionViewItem;
} // namespace ui

class OVCollectionViewController;

// What an `OVCollectionViewController` shows: the count and the tiles are required; nullopt from the others keeps
// the controller's own choice (130 × 120 tiles, the background by presentation, no identifier).
class OVCollectionViewDatasource {
public:
    virtual ~OVCollectionViewDatasource() = default;
    virtual int numberOfItemsForCollectionView(ui::CollectionView& collectionView) = 0;
    virtual std::shared_ptr<ui::CollectionViewItem> itemAtIndex(int index, ui::CollectionView& collectionView) = 0;
    virtual std::optional<ui::Size> collectionViewCellSize(ui::CollectionView&, int) { return std::nullopt; }
    virtual std::optional<ui::Color> collectionViewBackgroundColor() { return std::nullopt; }
    virtual std::optional<std::string> identifierForCollectionViewController(OVCollectionViewController&) {
        return std::nullopt;
    }
};
