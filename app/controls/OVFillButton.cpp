/*
 * Draws the background, an optional outline, an optional image and the title, with horizontal
 * positions derived from offset().
 */
#include "app/controls/OVFillButton.h"

#include "platform/ui/BezierPath.h"

#include <cmath>

void OVFillButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    // The returned path is used again for the outline, so fill and stroke share one shape.
    ui::BezierPath path = fillBackground(backgroundColor());
    if (auto stroke = strokeColor()) {
        stroke->setStroke();
        path.stroke();
    }
    ui::AttributedString title = attributedTitle();
    ui::Size titleSize = title.size();
    double titleX = b.origin.x + offset();
    double titleWidth = b.size.width - 2 * offset();
    if (auto shown = image()) {
        ui::Size imageSize = shown->size();
        double imageX = offset();
        // With an offset of 8 and a 16-point image, the image starts at 8 and the title at 16 + 24
        // = 40.
        titleX = imageSize.width + 3 * offset();
        // Without a visible title the image is centred: in a 100-point button, (100 − 16) / 2 =
        // 42.
        if (titleSize.width < 1) {
            imageX = std::abs((b.size.width - imageSize.width - titleSize.width) / 2);
            titleX = imageSize.width + imageX + offset();
        }
        shown->drawInRect({imageX, (b.size.height - imageSize.height) / 2, imageSize.width, imageSize.height});
        titleWidth = b.size.width - titleX;
    }
    title.drawInRect({titleX, b.origin.y + (b.size.height - titleSize.height) / 2 - 5, titleWidth, titleSize.height});
}
