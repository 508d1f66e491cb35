/*
 * Draws the image at its natural size and then the title; without an image neither appears.
 */
#include "app/controls/OVShareButton.h"

#include "platform/ui/Image.h"

#include <cmath>

void OVShareButton::drawRect(const ui::Rect&) {
    auto shown = image();
    if (!shown) {
        return;
    }
    ui::Rect b = bounds();
    ui::Size imageSize = shown->size();
    shown->drawInRect({(b.size.width - imageSize.width) / 2, 0, imageSize.width, imageSize.height});
    ui::AttributedString title = attributedTitle();
    ui::Size size = title.size();
    // An 80-wide button places a 50-wide title at 15; a title too wide starts at the left edge.
    double titleX = size.width < b.size.width ? b.origin.x + std::abs((b.size.width - size.width) / 2) : b.origin.x;
    title.drawInRect({titleX, size.height / 2 + offset_, b.size.width, size.height});
}
