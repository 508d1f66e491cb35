#pragma once

#include "app/controls/OVCustomOrvoScroller.h"

// The flat scroller that may show as an overlay scroller: an opaque track by default, and a knob slot that is
// left alone (`shouldDrawSlot`) or cleared.
class OVCustomAutoHideScroller : public OVCustomOrvoScroller {
public:
    explicit OVCustomAutoHideScroller(ui::Rect frame = {});

    bool shouldDrawSlot() const { return shouldDrawSlot_; }
    void setShouldDrawSlot(bool draws) { shouldDrawSlot_ = draws; }

    bool isCompatibleWithOverlayScrollers() const override { return true; }
    void drawKnobSlotInRect(const ui::Rect& slotRect, bool highlight) override;

private:
    bool shouldDrawSlot_ = true;
};
