#pragma once

#include "platform/ui/View.h"

// A panel background with 4-point corners, under its subviews.
class OVCustomContainerView : public ui::View {
public:
    explicit OVCustomContainerView(ui::Rect frame = {}) : ui::View(frame) {}

    void drawRect(const ui::Rect& dirtyRect) override;
};
