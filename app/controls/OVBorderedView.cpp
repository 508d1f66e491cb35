/*
 * Paints a themed fill and strokes a dashed border over it, both colours starting from the shared
 * theme.
 */
#include "app/controls/OVBorderedView.h"

#include "app/controls/OVSharedColors.h"

#include "platform/ui/BezierPath.h"

OVBorderedView::OVBorderedView(ui::Rect frame)
    : ui::View(frame), backgroundColor_(themeColor111112()), dotLineColor_(themeColor171717()) {}

void OVBorderedView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    backgroundColor_.setFill();
    // A 2 point stroke centred on the bounds reaches 1 point inwards, just where this fill begins.
    ui::BezierPath::fillRect(bounds().insetBy(1, 1));
    ui::BezierPath border = ui::BezierPath::roundedRect(bounds(), 5, 5);
    border.setLineWidth(2);
    border.setLineDash({8, 2}, 0);
    dotLineColor_.setStroke();
    border.stroke();
}
