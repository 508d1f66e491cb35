/*
 * Chooses the image anew on each draw, before the base class takes over.
 */
#include "app/controls/OVCloseHoverButton.h"

#include "platform/ui/Image.h"

void OVCloseHoverButton::drawRect(const ui::Rect& dirtyRect) {
    setImage(ui::Image::named(mouseHover() ? "close_hover" : "close"));
    OVAbstractHoverButton::drawRect(dirtyRect);
}
