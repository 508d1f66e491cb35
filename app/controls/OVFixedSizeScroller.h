#pragma once

#include "platform/ui/Scroller.h"

// With legacy scrollers, a white knob half as wide as the platform's, centred in its lane, and no slot; overlay
// scrollers look as the platform draws them.
class OVFixedSizeScroller : public ui::Scroller {
public:
    using ui::Scroller::Scroller;

    void drawKnob() override;
    void drawKnobSlotInRect(const ui::Rect& slotRect, bool highlight) override;
};
