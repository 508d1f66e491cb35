/*
 * Draws the inherited frame, then lays the optional image and the title over it as one centred
 * block with 8 points of padding at either end.
 */
#include "app/controls/OVImageStrokeButton.h"

#include "platform/ui/CompositingOperation.h"

void OVImageStrokeButton::drawRect(const ui::Rect&) {
    drawFrame();

    ui::Rect b = bounds();
    ui::AttributedString title = attributedTitle();
    ui::Size titleSize = title.size();
    double contentWidth = titleSize.width + 16.0;
    double titleOffset = 8.0;
    if (auto image = buttonImage()) {
        // Images are made at twice the size they show at.
        ui::Size half{image->size().width / 2.0, image->size().height / 2.0};
        contentWidth += half.width + 8.0;
        // Left padding, image and an 8 point gap. With width 200, a 60 wide title and a 40 wide
        // image shown at 20, the content is 104 and starts at 48; the image is at 56 and the title
        // at 84.
        titleOffset = half.width + 16.0;
        ui::Rect imageRect{(b.size.width - contentWidth) / 2.0 + 8.0, (b.size.height - half.height) / 2.0, half.width,
                           half.height};
        image->drawInRect(imageRect, {}, ui::CompositingOperation::SourceOver, 1.0, true);
    }
    double y = (b.size.height - titleSize.height) / 2.0;
    if (considerYOffsetFix()) {
        y -= 2.0;
    }
    ui::Rect titleRect{(b.size.width - contentWidth) / 2.0 + titleOffset, y, titleSize.width, titleSize.height};
    if (isEnabled()) {
        title.drawInRect(titleRect);
    } else {
        drawDisabledTitle(title, titleRect);
    }
}
