/*
 * Accepts whatever responder is proposed, and reports a press on a row to the delegate after the
 * base table has handled it.
 */
#include "app/controls/OVEditableTableView.h"

#include "platform/ui/Event.h"
#include "platform/ui/TableViewDelegate.h"

bool OVEditableTableView::validateProposedFirstResponder(ui::Responder&, const ui::Event*) {
    return true;
}

void OVEditableTableView::mouseDown(const ui::Event& event) {
    // Found before the base call, during which the delegate may change the rows.
    const int row = rowAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    auto keep = weak_from_this().lock(); // the delegate may drop the table
    ui::TableView::mouseDown(event);
    // The delegate is read after the base call, so one cleared meanwhile is not used.
    if (row != kNoRow && delegate()) {
        delegate()->tableViewSelectionDidChange({kSelectionDidChangeNotification, nullptr, {}});
    }
}
