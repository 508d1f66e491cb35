/*
 * Draws the title centred by its measured size and strokes a line across the button's full width,
 * placing both from the same offset, half the spare height.
 */
#include "app/controls/OVCustomUnderlineButton.h"

#include "platform/ui/BezierPath.h"

void OVCustomUnderlineButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    ui::AttributedString title = attributedTitle();
    ui::Size size = title.size();
    double top = (b.size.height - size.height) / 2;
    lineColor_.setStroke();
    ui::BezierPath::strokeLine({b.origin.x, b.size.height + top}, {b.origin.x + b.size.width, b.size.height + top});
    title.drawInRect({(b.size.width - size.width) / 2, top, b.size.width, b.size.height});
}
