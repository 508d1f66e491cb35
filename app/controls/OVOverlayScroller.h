#pragma once

#include "app/controls/OVCustomScroller.h"

// The custom scroller kept in the always-visible legacy style: it refuses to be an overlay scroller.
class OVOverlayScroller : public OVCustomScroller {
public:
    using OVCustomScroller::OVCustomScroller;

    bool isCompatibleWithOverlayScrollers() const override { return false; }
};
