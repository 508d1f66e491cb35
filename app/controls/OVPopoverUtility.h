#pragma once

#include "platform/ui/Rect.h"

namespace ui {
class View;
}

// Which edge of a view a platform pop-over of a given width opens on: the right edge when the screen's visible area
// leaves room for it (and 15 points more) right of the view, else the top edge.
class OVPopoverUtility {
public:
    static constexpr int kMaxXEdge = 2;
    static constexpr int kMaxYEdge = 3;

    static int preferredEdge(const ui::View& view, double width);
};
