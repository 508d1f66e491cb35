/*
 * Gives up hits on the bare strip, keeping those on subviews.
 */
#include "platform/ui/TitlebarView.h"

namespace ui {

View* TitlebarView::hitTest(Point pointInSuperview) {
    View* hit = View::hitTest(pointInSuperview);
    return hit == this ? nullptr : hit;
}

} // namespace ui
