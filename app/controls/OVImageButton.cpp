/*
 * Paints the background, then the image and title side by side. The rounded clip is set first and
 * so bounds the fill and the contents alike.
 */
#include "app/controls/OVImageButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

void OVImageButton::drawRect(const ui::Rect&) {
    ui::GraphicsContext::saveGraphicsState();
    ui::Rect b = bounds();
    ui::BezierPath::roundedRect(b, cornerRadius_, cornerRadius_).addClip();
    backgroundColor_.setFill();
    ui::GraphicsContext::rectFill(b);
    ui::AttributedString title = attributedTitle();
    ui::Size titleSize = title.size();
    // Without an image the title starts at the left edge.
    double titleX = b.origin.x;
    if (auto shown = image()) {
        ui::Size imageSize = shown->size();
        double group = titleSize.width + imageSize.width + offset_;
        // In a 200 wide button, an 80 wide title, a 20 wide image and offset 10 make a group of
        // 110: the image starts at 45 and the title at 75.
        double imageX = titleSize.width < b.size.width ? (b.size.width - group) / 2 : 0;
        titleX = imageSize.width + imageX + offset_;
        shown->drawInRect({imageX, (b.size.height - imageSize.height) / 2, imageSize.width, imageSize.height});
    }
    title.drawInRect({titleX, (b.size.height - titleSize.height) / 2 - 4, b.size.width, titleSize.height});
    ui::GraphicsContext::restoreGraphicsState();
}
