#pragma once

#include <memory>

namespace ui {
class View;
}

// A represented object that brings the view its tile shows. Tiles take it as a std::shared_ptr<OVCollectionItem>
// held in the represented object; anything else leaves the tile empty.
class OVCollectionItem {
public:
    virtual ~OVCollectionItem() = default;
    virtual std::shared_ptr<ui::View> collectionItemView() = 0;
};
