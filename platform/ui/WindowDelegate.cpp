/*
 * Lets windows close and sheets keep their proposed rectangle by default.
 */
#include "platform/ui/WindowDelegate.h"

namespace ui {

bool WindowDelegate::windowShouldClose(Window&) {
    return true;
}

Rect WindowDelegate::windowWillPositionSheet(Window&, const Rect& rect) {
    return rect;
}

} // namespace ui
