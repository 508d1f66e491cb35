#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/Point.h"

#include <memory>

namespace ui {

class DraggingSession;
class IndexSet;
class Pasteboard;
class PasteboardItem;
class TableColumn;
class TableView;

// Where a drop lands: on a row, or above it (numbering as the platform's).
enum class TableViewDropOperation { On = 0, Above = 1 };

// Supplies a table's rows and takes part in dragging them; every method has a default.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfRowsInTableView(TableView&) { return 0; }
    // Given to the cell view (as TableCellView::objectValue) when not null.
    virtual fnd::Value tableViewObjectValueForTableColumn(TableView&, TableColumn*, int) { return {}; }

    // Dragging rows out: one pasteboard item per row (nullptr: the row cannot be dragged), or the rows written at
    // once when no row gives an item.
    virtual std::shared_ptr<PasteboardItem> tableViewPasteboardWriterForRow(TableView&, int) { return nullptr; }
    virtual bool tableViewWriteRowsWithIndexes(TableView&, const IndexSet&, Pasteboard&) { return false; }
    virtual void tableViewDraggingSessionWillBeginAtPoint(TableView&, DraggingSession&, Point, const IndexSet&) {}
    virtual void tableViewDraggingSessionEndedAtPoint(TableView&, DraggingSession&, Point, DragOperation) {}

    // Dropping on the table (which must be registered for the pasteboard type): the operation a drop at the
    // proposed place would do (the table's setDropRow may move the place), and the drop itself.
    virtual DragOperation tableViewValidateDrop(TableView&, DraggingInfo&, int, TableViewDropOperation) {
        return kDragOperationNone;
    }
    virtual bool tableViewAcceptDrop(TableView&, DraggingInfo&, int, TableViewDropOperation) { return false; }
};

} // namespace ui
