#pragma once

#include "app/browser/OVMusicLibraryColumn.h"

#include "platform/ui/Color.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/Rect.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <memory>
#include <string>

namespace ui {
class ScrollView;
class TextField;
class View;
} // namespace ui
class OVCustomTableView;

// A browser column that is one table of the items it was shown, under a header title: the radio columns and the
// Music library's albums. Rows keep coming: each showItems adds to the list, which only clear empties (and its
// title with it). Rows have one height; nothing is dropped and, unless a subclass says otherwise, nothing is
// dragged. Main thread only.
class OVTableColumn : public OVMusicLibraryColumn, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    ~OVTableColumn() override;

    std::shared_ptr<ui::View> columnContainerView;
    std::shared_ptr<OVCustomTableView> tableView;
    std::shared_ptr<ui::TextField> headerTitle;

    const OVLibraryItems& dataContents() const { return dataContents_; }
    const ui::IndexSet& selectedIndices() const { return selectedIndices_; }

    // ---- The column base.
    std::shared_ptr<ui::View> containerView() override { return columnContainerView; }
    ui::View* focusView() override;
    void showItems(const OVLibraryItems& items) override;
    void clear() override;
    void unload() override;

    // ---- The table.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    bool tableViewShouldSelectRow(ui::TableView& table, int row) override;
    bool tableViewWriteRowsWithIndexes(ui::TableView&, const ui::IndexSet&, ui::Pasteboard&) override { return false; }
    ui::DragOperation tableViewValidateDrop(ui::TableView&, ui::DraggingInfo&, int,
                                            ui::TableViewDropOperation) override;
    bool tableViewAcceptDrop(ui::TableView&, ui::DraggingInfo&, int, ui::TableViewDropOperation) override {
        return false;
    }

protected:
    OVTableColumn(OVMusicDataStoreType type, double rowHeight);

    // The scroll view over the table, in `frame` of the column's container, the table wired to this column and
    // filling the column's width; one choice at a time.
    std::shared_ptr<ui::ScrollView> buildTable(ui::Rect frame, const std::string& columnIdentifier,
                                               ui::Color background);
    // The selected rows' cells look normal again and none is selected.
    void resetSelectionLook();
    // The row is selected and its cell (made if needed) looks so.
    void markSelected(int row);
    double rowHeight() const { return rowHeight_; }

private:
    double rowHeight_;
    OVLibraryItems dataContents_;
    ui::IndexSet selectedIndices_;
};
