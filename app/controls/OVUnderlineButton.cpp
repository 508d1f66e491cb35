/*
 * Draws the line, then places the title by the same y, so a change to lineY() moves both.
 */
#include "app/controls/OVUnderlineButton.h"

#include "app/core/SystemInformation.h"
#include "platform/ui/BezierPath.h"

double OVUnderlineButton::lineY() const {
    return bounds().maxY() - (currentOSVersionCode() < 1014 ? 10.0 : 3.0);
}

void OVUnderlineButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    double line = lineY();
    lineColor_.setStroke();
    ui::BezierPath::strokeLine({b.origin.x, line}, {b.origin.x + b.size.width, line});
    ui::AttributedString title = attributedTitle();
    // Half the spare width goes on the left: a title 40 wide in a button of 100 starts at 30.
    ui::Size size = title.size();
    title.drawInRect({(b.size.width - size.width) / 2, line - size.height, b.size.width, b.size.height});
}
