#pragma once

#include "app/controls/OVCustomOrvoScroller.h"

// The flat scroller of the sign-in pages: the same drawing, 2 points wide.
class OVCustomLoginScroller : public OVCustomOrvoScroller {
public:
    using OVCustomOrvoScroller::OVCustomOrvoScroller;

    double scrollerWidthForControlSize(ui::ControlSize, ui::ScrollerStyle) const override { return 2.0; }
};
