/*
 * Paints the full bounds, not just the dirty rectangle it is handed, with the clear colour.
 */
#include "app/devicespanels/OVOutputDeviceCustomView.h"

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"

void OVOutputDeviceCustomView::drawRect(const ui::Rect&) {
    ui::Color::clear().set();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
