/*
 * Opens the pull-down from a click, whether tracked by the mouse or performed on an enabled
 * button, and replaces the usual face with a picture. Both routes end in presentMenu, which calls
 * the owner's handlers around popUp.
 */
#include "app/mainwindow/OVTitleBarMenuButton.h"

#include "platform/ui/Image.h"

#include <algorithm>

void OVTitleBarMenuButton::performClick(ui::ActionTarget*) {
    if (isEnabled()) {
        presentMenu();
    }
}

void OVTitleBarMenuButton::didFinishTracking(ui::Point, bool inside) {
    if (inside) {
        presentMenu();
    }
}

void OVTitleBarMenuButton::presentMenu() {
    // Keeps the button alive to the end: a handler or the chosen action may release it before
    // menuDidClose_ is read.
    auto keep = weak_from_this().lock();
    if (menuWillOpen_) {
        menuWillOpen_();
    }
    popUp();
    if (menuDidClose_) {
        menuDidClose_();
    }
}

// Only the face: the first item's image, centred, at its own size at most.
void OVTitleBarMenuButton::drawRect(const ui::Rect&) {
    auto first = itemAtIndex(0);
    if (!first || !first->image()) {
        return;
    }
    const ui::Size size = first->image()->size();
    const ui::Rect b = bounds();
    const double w = std::min(size.width, b.size.width);
    const double h = std::min(size.height, b.size.height);
    first->image()->drawInRect({b.minX() + (b.size.width - w) / 2, b.minY() + (b.size.height - h) / 2, w, h});
}
