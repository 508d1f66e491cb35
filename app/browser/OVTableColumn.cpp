/*
 * Keeps a list of items and a set of selected rows behind a single-column table, acting as the
 * table's data source and delegate. buildTable creates the table and connects it to this object;
 * showItems appends items and reloads, and clear empties the list, selection and title. Selection
 * is tracked here as row numbers, with the look written into the cells' state, so markSelected and
 * resetSelectionLook keep the two in step. unload disconnects the table and also runs on
 * destruction.
 */
#include "app/browser/OVTableColumn.h"

#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableView.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

OVTableColumn::OVTableColumn(OVMusicDataStoreType type, double rowHeight) : rowHeight_(rowHeight) {
    sourceType = type;
}

OVTableColumn::~OVTableColumn() {
    // The table is shared and may outlive the column, so its pointers back to this object are
    // cleared here. In a destructor the call runs this class's unload, not a subclass's override.
    unload();
}

std::shared_ptr<ui::ScrollView> OVTableColumn::buildTable(ui::Rect frame, const std::string& columnIdentifier,
                                                          ui::Color background) {
    auto scroll = std::make_shared<ui::ScrollView>(frame);
    scroll->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAppearance(ui::Appearance::kVibrantDark);
    scroll->setBackgroundColor(background);
    auto table = std::make_shared<OVCustomTableView>(ui::Rect{0, 0, frame.size.width, frame.size.height});
    auto tableColumn = std::make_shared<ui::TableColumn>(columnIdentifier);
    tableColumn->setWidth(frame.size.width);
    table->addTableColumn(tableColumn);
    table->setAppearance(ui::Appearance::kVibrantDark);
    table->setBackgroundColor(background);
    table->setStyle(ui::TableView::Style::Plain);
    table->setAllowsMultipleSelection(false);
    table->setRowHeight(rowHeight_);
    table->setDataSource(this);
    table->setDelegate(this);
    scroll->setDocumentView(table);
    tableView = table;
    return scroll;
}

ui::View* OVTableColumn::focusView() {
    return tableView.get();
}

void OVTableColumn::showItems(const OVLibraryItems& items) {
    if (!tableView) {
        return;
    }
    tableView->setHidden(false);
    for (const auto& item : items) {
        // Null entries are dropped, so row numbers follow dataContents_ and not the list passed
        // in: {a, null, b} shown in an empty column gives a in row 0 and b in row 1.
        if (item) {
            dataContents_.push_back(item);
        }
    }
    tableView->reloadData();
}

void OVTableColumn::clear() {
    if (tableView) {
        tableView->setHidden(false);
    }
    dataContents_.clear();
    // Comes before the reload, while the table's cells can still be looked up by the old row
    // numbers.
    resetSelectionLook();
    if (tableView) {
        tableView->reloadData();
    }
    if (headerTitle) {
        headerTitle->setStringValue("");
    }
}

void OVTableColumn::unload() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

int OVTableColumn::numberOfRowsInTableView(ui::TableView&) {
    return static_cast<int>(dataContents_.size());
}

std::optional<double> OVTableColumn::tableViewHeightOfRow(ui::TableView&, int) {
    return rowHeight_;
}

bool OVTableColumn::tableViewShouldSelectRow(ui::TableView&, int row) {
    return row >= 0;
}

ui::DragOperation OVTableColumn::tableViewValidateDrop(ui::TableView&, ui::DraggingInfo&, int,
                                                       ui::TableViewDropOperation) {
    return ui::kDragOperationNone;
}

void OVTableColumn::resetSelectionLook() {
    for (size_t row : selectedIndices_) {
        if (!tableView) {
            break;
        }
        // Passing false asks only for cells that already exist; a selected row without one has no
        // look to reset.
        if (auto* cell =
                dynamic_cast<OVColumnTableCellView*>(tableView->viewAtColumn(0, static_cast<int>(row), false))) {
            cell->state = OVRowViewState::ovRowViewStateNormal;
            cell->setNeedsDisplay(true);
        }
    }
    selectedIndices_ = ui::IndexSet();
}

void OVTableColumn::markSelected(int row) {
    if (row < 0) {
        return;
    }
    if (tableView) {
        if (auto* cell = dynamic_cast<OVColumnTableCellView*>(tableView->viewAtColumn(0, row, true))) {
            cell->state = OVRowViewState::ovRowViewStateActive;
            cell->setNeedsDisplay(true);
        }
    }
    // Recorded even when there is no table or cell. Rows marked earlier stay in the set, so moving
    // a selection takes a resetSelectionLook first.
    selectedIndices_.add(static_cast<size_t>(row));
}
