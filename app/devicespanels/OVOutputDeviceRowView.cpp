#include "app/devicespanels/OVOutputDeviceRowView.h"

#include "platform/ui/GraphicsContext.h"

OVOutputDeviceRowView::OVOutputDeviceRowView(ui::Rect frame) : ui::TableRowView(frame) {}

void OVOutputDeviceRowView::setEmphasized(bool) {}

void OVOutputDeviceRowView::drawRect(const ui::Rect& dirtyRect) {
    // The table hands its own highlight style to its rows; this row keeps the regular one, so its selection shows
    // whatever the table says.
    drawBackgroundInRect(dirtyRect);
    if (isSelected()) {
        drawSelectionInRect(dirtyRect);
    }
    drawSeparatorInRect(dirtyRect);
    if (isTargetForDropOperation() || dropLine() != DropLine::None) {
        drawDraggingDestinationFeedbackInRect(dirtyRect);
    }
}

void OVOutputDeviceRowView::drawSelectionInRect(const ui::Rect&) {
    bgColor.set();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
