#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"

// A collection view on a background of its own colour.
class OVCustomCollectionViewBackground : public ui::CollectionView {
public:
    explicit OVCustomCollectionViewBackground(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backgroundColor_ = ui::Color::black();
};
