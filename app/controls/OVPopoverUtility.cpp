/*
 * Compares the space right of the view with the pop-over's width, in screen coordinates; without a
 * window or screen, right is the answer.
 */
#include "app/controls/OVPopoverUtility.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

int OVPopoverUtility::preferredEdge(const ui::View& view, double width) {
    ui::Window* window = view.window();
    if (!window) {
        return kMaxXEdge;
    }
    const auto screen = window->screen();
    if (!screen) {
        return kMaxXEdge;
    }
    const ui::Rect onScreen = view.convertRectToScreen(view.bounds());
    const double gap = screen->visibleFrame().maxX() - onScreen.maxX();
    // For width 300, a gap of 315 opens right, 314 on top.
    return gap >= width + 15 ? kMaxXEdge : kMaxYEdge;
}
