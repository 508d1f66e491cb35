#pragma once

#include "platform/ui/CollectionViewItem.h"

#include <any>
#include <cstdint>
#include <memory>

namespace ui {
class View;
}

// A tile whose look follows the row's presentation mode: mode 1 (the effects row) black at 135 × 111, mode 4 (the
// headphone carousel) the carousel grey at 150 × 136; other modes leave the view as it is. A represented
// `OVCollectionItem` has its view pinned edge to edge inside the tile.
class OVCollectionViewItem : public ui::CollectionViewItem {
public:
    static constexpr uint64_t kEffectsMode = 1;
    static constexpr uint64_t kHeadphoneMode = 4;

    uint64_t presentationMode() const { return presentationMode_; }
    void setPresentationMode(uint64_t mode) { presentationMode_ = mode; }

    void viewDidLoad() override;
    void setRepresentedObject(std::any object) override;

    // Pins the view's four edges to the container's.
    static void addConstraintwithItem(const std::shared_ptr<ui::View>& view, ui::View& container);
    // The represented object's tile view, or nullptr when it brings none.
    static std::shared_ptr<ui::View> collectionItemViewOf(const std::any& object);

private:
    uint64_t presentationMode_ = 0;
};
