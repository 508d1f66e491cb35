#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexSet.h"

#include <memory>
#include <optional>

namespace ui {

class TableColumn;
class TableRowView;
class TableView;
class View;

// Shapes a table's rows and follows its selection; every method has a default.
class TableViewDelegate {
public:
    using Notification = fnd::NotificationCenter::Notification;

    virtual ~TableViewDelegate() = default;

    // The view of a cell, usually from the table's makeViewWithIdentifier; the column is nullptr for the one cell
    // across a group row.
    virtual std::shared_ptr<View> tableViewViewForTableColumn(TableView&, TableColumn*, int) { return nullptr; }
    // A row view of one's own; nullptr for the standard one.
    virtual std::shared_ptr<TableRowView> tableViewRowViewForRow(TableView&, int) { return nullptr; }
    // A height for every row; nullopt (for row 0) keeps the table's row height for all rows.
    virtual std::optional<double> tableViewHeightOfRow(TableView&, int) { return std::nullopt; }
    virtual bool tableViewIsGroupRow(TableView&, int) { return false; }
    // Asked when the user (not code) changes the selection.
    virtual bool selectionShouldChangeInTableView(TableView&) { return true; }
    virtual bool tableViewShouldSelectRow(TableView&, int) { return true; }
    virtual IndexSet tableViewSelectionIndexesForProposedSelection(TableView&, const IndexSet& proposed) {
        return proposed;
    }
    virtual void tableViewSelectionDidChange(const Notification&) {}
    virtual void tableViewDidAddRowView(TableView&, TableRowView&, int) {}
    virtual void tableViewDidRemoveRowView(TableView&, TableRowView&, int) {}
};

} // namespace ui
