/*
 * Draws only the title: in a height of 30, a title 14 high starts at 8 - 3 = 5.
 */
#include "app/controls/OVSettingsTextButton.h"

void OVSettingsTextButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    ui::AttributedString title = attributedTitle();
    double height = title.size().height;
    title.drawInRect({b.origin.x, b.origin.y + (b.size.height - height) * 0.5 - 3, b.size.width, height});
}
