#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <cstdint>

// A translucent plate for a visual-effect view rounded at chosen corners: `corner` 16 means all four, otherwise
// bits 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right. Setters only store.
class OVRoundCornerVisualEffectBackgroundView : public ui::View {
public:
    static constexpr int64_t kAllCorners = 16;

    explicit OVRoundCornerVisualEffectBackgroundView(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }
    double radius() const { return radius_; }
    void setRadius(double radius) { radius_ = radius; }
    int64_t corner() const { return cornerType_; }
    void setCorner(int64_t corner) { cornerType_ = corner; }

    // This view's corner bits as the rounded-path builder numbers them: (v × 2) & 30, so a 16 among other bits
    // is dropped.
    static uint32_t pathCornerBits(int64_t corner);

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backgroundColor_ = ui::Color::rgb(0.059, 0.098, 0.133, 0.88);
    double radius_ = 0.0;
    int64_t cornerType_ = kAllCorners;
};
