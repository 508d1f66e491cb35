#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <cstdint>

// A black backdrop of thin concentric white rings around the middle, brightening a little part-way in and fading
// towards the centre. It draws only when asked; a changed gap shows at the next redraw.
class OVCirclesBackgroundView : public ui::View {
public:
    // The rings of a view `width` points wide with `gap` points between them: N, the whole count, and the first
    // group's share; a gap of 0 or less has none.
    struct RingCounts {
        int64_t total = 0;
        int64_t firstGroup = 0;
    };
    static RingCounts ringCounts(double width, double gap);

    explicit OVCirclesBackgroundView(ui::Rect frame = {});

    double circleGap() const { return circleGap_; }
    void setCircleGap(double gap) { circleGap_ = gap; }
    // Rings of the inner group smaller than this are left out.
    double minimumRadius() const { return minimumRadius_; }
    void setMinimumRadius(double radius) { minimumRadius_ = radius; }
    static ui::Color viewBackgroundColor();

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double circleGap_ = 12;
    double minimumRadius_ = 10;
};
