/*
 * Paints the row's full bounds with the clear colour under the current compositing operation,
 * ignoring the dirty rectangle.
 */
#include "app/volumeviews/OVGainLiftTableCellView.h"

#include "platform/ui/GraphicsContext.h"

OVGainLiftTableCellView::OVGainLiftTableCellView(ui::Rect frame) : ui::TableCellView(frame) {}

void OVGainLiftTableCellView::drawRect(const ui::Rect&) {
    ui::Color::clear().set();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
