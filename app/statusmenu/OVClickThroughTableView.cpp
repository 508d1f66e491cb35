#include "app/statusmenu/OVClickThroughTableView.h"

#include "platform/ui/Application.h"
#include "platform/ui/IndexSet.h"

void OVClickThroughTableView::mouseDown(const ui::Event& event) {
    if (!ui::Application::shared().isActive()) {
        const int row = rowAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
        if (row >= 0) {
            // Moving the selection tells the delegate and the default centre by itself; a row that was already the
            // one selected is told about all the same.
            const bool unchanged = isRowSelected(row) && numberOfSelectedRows() == 1;
            selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(row)), false);
            if (unchanged) {
                postSelectionDidChange();
            }
        }
    }
    ui::TableView::mouseDown(event);
}
