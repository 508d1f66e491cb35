/*
 * Fills the row's whole bounds, whatever part is dirty, with one flat colour picked at each draw
 * from the row's drop-target state.
 */
#include "app/browser/OVBrowserRootRowView.h"

#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/GraphicsContext.h"

void OVBrowserRootRowView::drawRect(const ui::Rect& /*dirtyRect*/) {
    const ui::Color fill = isTargetForDropOperation() ? OVColumnTableCellView::kHighlightColor
                                                      : OVColumnTableCellView::kBackgroundColor;
    fill.setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
