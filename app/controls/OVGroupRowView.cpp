/*
 * Paints the row's flat fill over whatever the base cell drew, across the full bounds rather than
 * the dirty rectangle.
 */
#include "app/controls/OVGroupRowView.h"

#include "app/controls/OVSharedColors.h"
#include "platform/ui/BezierPath.h"

OVGroupRowView::OVGroupRowView(ui::Rect frame) : ui::TableCellView(frame), backgroundColor(themeColor2A2D33()) {}

void OVGroupRowView::drawRect(const ui::Rect& dirtyRect) {
    TableCellView::drawRect(dirtyRect);
    (drawsBackground ? backgroundColor : ui::Color::clear()).setFill();
    ui::BezierPath::fillRect(bounds());
}
