/*
 * Routes the table's menu, key and drop-feedback questions to its delegate when that object also
 * implements the custom interface, and falls back to no menu or the base behaviour when it
 * doesn't.
 */
#include "app/controls/OVCustomTableView.h"

#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableDelegate.h"
#include "platform/ui/Menu.h"

#include <algorithm>

// Looked up on each call, so a replaced delegate counts at once; null when there is no delegate or
// it lacks the interface.
OVCustomTableDelegate* OVCustomTableView::customDelegate() const {
    return dynamic_cast<OVCustomTableDelegate*>(delegate());
}

std::shared_ptr<ui::Menu> OVCustomTableView::menuForEvent(const ui::Event& event) {
    auto* custom = customDelegate();
    return custom ? custom->customTableMenu(event) : nullptr;
}

void OVCustomTableView::keyDown(const ui::Event& event) {
    if (auto* custom = customDelegate()) {
        custom->customTableKeyDown(event);
    }
    TableView::keyDown(event);
}

bool OVCustomTableView::becomeFirstResponder() {
    markSelectedCells(OVRowViewState::ovRowViewStateActive);
    return TableView::becomeFirstResponder();
}

bool OVCustomTableView::resignFirstResponder() {
    markSelectedCells(OVRowViewState::ovRowViewStateDeActive);
    return TableView::resignFirstResponder();
}

// Only a custom delegate that answers false turns feedback off; a plain delegate or a true answer
// gets the base style.
ui::TableView::DraggingDestinationFeedbackStyle OVCustomTableView::draggingDestinationFeedbackStyle() const {
    auto* custom = customDelegate();
    if (custom && !custom->customTableShowsDropFeedback()) {
        return DraggingDestinationFeedbackStyle::None;
    }
    return TableView::draggingDestinationFeedbackStyle();
}

// Only cells already made are marked: a row scrolled out of view gets its state when it is made again.
void OVCustomTableView::markSelectedCells(OVRowViewState state) {
    int rows = numberOfRows();
    for (size_t index : selectedRowIndexes()) {
        // Skips selected indexes past the last row; the clamp stops a negative row count from
        // turning into a huge unsigned limit.
        if (index >= static_cast<size_t>(std::max(rows, 0))) {
            continue;
        }
        if (auto* cell = dynamic_cast<OVColumnTableCellView*>(viewAtColumn(0, static_cast<int>(index), false))) {
            cell->state = state;
            cell->setNeedsDisplayInRect(cell->bounds());
        }
    }
}
