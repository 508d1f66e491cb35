#pragma once

#include "app/browser/OVMusicLibraryColumn.h"

#include "platform/ui/IndexSet.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <memory>

namespace ui {
class TextField;
class View;
} // namespace ui
class OVColumnTableCellView;
class OVCustomTableView;

// The radio column of entries that lead to more choices: the countries, the catalogue's categories and the
// collections in a category, 200 points wide. The header reads "Select " and the entry's name; rows show a logo
// (circles under a root entry, squares with the "tags" picture under the tags list, rounded corners otherwise).
// Selecting a row has the browser open its children; rows drag out as their identifiers ("CustomType"); nothing is
// dropped. Logos come from the radio logo cache and land only on a row still showing their entry.
//
// Make it with make(); main thread only.
class OVRadioColumn : public OVMusicLibraryColumn,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate,
                      public std::enable_shared_from_this<OVRadioColumn> {
public:
    static constexpr const char* kNibName = "OVRadioColumn";
    static constexpr const char* kRadioCellIdentifier = "RadioCell";
    static constexpr const char* kTagCellIdentifier = "TagCell";
    static constexpr const char* kTagsPermalink = "file://tags.json";
    static constexpr const char* kTagsImage = "tags";
    static constexpr const char* kPlaceholderImage = "radio_placeholder";
    static constexpr const char* kSelectPrefixKey = "Select ";
    static constexpr const char* kCustomType = "CustomType";
    static constexpr double kRowHeight = 48;
    static constexpr double kWidth = 200;

    static std::shared_ptr<OVRadioColumn> make(double height = 577);

    OVRadioColumn();
    ~OVRadioColumn() override;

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
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    void tableViewSelectionDidChange(const ui::TableViewDelegate::Notification& notification) override;
    bool tableViewWriteRowsWithIndexes(ui::TableView& table, const ui::IndexSet& rows,
                                       ui::Pasteboard& pasteboard) override;
    ui::DragOperation tableViewValidateDrop(ui::TableView&, ui::DraggingInfo&, int,
                                            ui::TableViewDropOperation) override;
    bool tableViewAcceptDrop(ui::TableView&, ui::DraggingInfo&, int, ui::TableViewDropOperation) override {
        return false;
    }

private:
    bool underTagsList() const;
    void updateHeaderTitle();
    void resetSelectionLook();
    void fillCell(OVColumnTableCellView& cell, int row);

    OVLibraryItems dataContents_;
    ui::IndexSet selectedIndices_;
};
