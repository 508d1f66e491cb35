/*
 * Replaces the base row's selection with an inset rounded plate, or with nothing when the
 * highlight style is None.
 */
#include "app/controls/OVEditableRowView.h"

#include "platform/ui/BezierPath.h"

void OVEditableRowView::drawSelectionInRect(const ui::Rect&) {
    if (selectionHighlightStyle() == ui::TableViewSelectionHighlightStyle::None) {
        return;
    }
    const ui::Rect b = bounds();
    // 34 is the 17-point margin twice: a 352-point row gets a 318-point plate.
    const ui::Rect plate(b.minX() + 17, b.minY(), b.width() - 34, b.height());
    ui::Color::rgb(46.0 / 256.0, 49.0 / 256.0, 56.0 / 256.0, 1.0).setFill();
    ui::BezierPath::roundedRect(plate, 6, 6).fill();
}
