#include "app/eqpanels/OVAutoEQTableCellView.h"

#include "app/controls/OVSharedColors.h"

#include "platform/ui/GraphicsContext.h"

OVAutoEQTableCellView::OVAutoEQTableCellView(ui::Rect frame) : ui::TableCellView(frame) {}

void OVAutoEQTableCellView::drawRect(const ui::Rect&) {
    if (auto headphone = selectedHeadphone()) {
        headphone->setBackgroundColor(ui::Color::clear());
    }
    // A clear fill over: the pop-over's own backdrop is the row's background.
    themeColorClear().set();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
