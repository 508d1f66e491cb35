/*
 * Draws the button by hand in one of two styles, chosen by shouldCustomize_. Both clip to the
 * rounded plate before filling the full bounds, which is what rounds the corners, and both place
 * the title over the fill.
 */
#include "app/mainwindow/OVCustomTouchBarButton.h"

#include "app/controls/OVThemeColor.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

void OVCustomTouchBarButton::drawRect(const ui::Rect&) {
    const ui::Rect b = bounds();
    const double x = b.origin.x;
    const double y = b.origin.y;
    const double w = b.size.width;
    const double h = b.size.height;
    const ui::AttributedString title = attributedTitle();
    const ui::Size titleSize = title.size();
    const ui::BezierPath plate = ui::BezierPath::roundedRect(b, kCornerRadius, kCornerRadius);
    // The plain style ignores the selected state and the image; a bezel colour set on the button
    // wins over the theme's.
    if (!shouldCustomize_) {
        plate.setClip();
        bezelColor().value_or(OVThemeColor::touchBarButtonBezel()).setFill();
        ui::GraphicsContext::rectFillUsingOperation(b, ui::GraphicsContext::currentCompositingOperation());
        title.drawInRect({x, y + (h - titleSize.height) / 2 - kTitleRaise, w, titleSize.height});
        return;
    }
    plate.addClip();
    (buttonSelected_ ? OVThemeColor::touchBarSelected() : OVThemeColor::touchBarButtonBezel()).setFill();
    ui::GraphicsContext::rectFillUsingOperation(b, ui::GraphicsContext::currentCompositingOperation());
    const std::shared_ptr<ui::Image> picture = image();
    const ui::Size imageSize = picture ? picture->size() : ui::Size{};
    // Centres image, gap and title as one group: with a width of 120, an image of 16 and a title
    // of 40, left is 28 and the title starts at 52.
    const double left = (w - imageSize.width - titleSize.width - kImageTitleGap) / 2;
    if (picture) {
        picture->drawInRect({left, (h - imageSize.height) / 2, imageSize.width, imageSize.height});
    }
    title.drawInRect(
        {left + imageSize.width + kImageTitleGap, y + (h - titleSize.height) / 2 - kTitleRaise, w, titleSize.height});
}
