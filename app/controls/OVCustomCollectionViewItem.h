#pragma once

#include "platform/ui/CollectionViewItem.h"
#include "platform/ui/Size.h"

#include <any>

// A tile with a size given at creation; `viewSize` is kept for its owners and not read here.
class OVCustomCollectionViewItem : public ui::CollectionViewItem {
public:
    explicit OVCustomCollectionViewItem(ui::Size size);

    ui::Size viewSize() const { return viewSize_; }
    void setViewSize(ui::Size size) { viewSize_ = size; }

    void setRepresentedObject(std::any object) override;

private:
    ui::Size viewSize_;
};
