#pragma once

#include "app/browser/OVMusicLibraryColumn.h"
#include "app/controls/OVResponderChainViewDelegate.h"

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
class OVResponderChainView;

// The Music library's albums: a one-choice table of entries under a header line ("Select " and the parent's name).
// A click on the header gives the table the keyboard. Rows drag out as their identifiers ("CustomType"); nothing is
// dropped. Rows keep coming: each showItems adds to the list, which only clear empties.
//
// Make it with make(); main thread only.
class OViTunesAlbumsColumn : public OVMusicLibraryColumn,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public OVResponderChainViewDelegate,
                             public std::enable_shared_from_this<OViTunesAlbumsColumn> {
public:
    static constexpr const char* kCellIdentifier = "iTunesAlbumCell";
    static constexpr const char* kPlaceholderImage = "radio_placeholder";
    static constexpr const char* kTagsPermalink = "file://tags.json";
    static constexpr const char* kSelectPrefixKey = "Select ";
    static constexpr const char* kCustomType = "CustomType";
    static constexpr double kRowHeight = 48;
    static constexpr double kWidth = 200;

    static std::shared_ptr<OViTunesAlbumsColumn> make(double height = 577);

    OViTunesAlbumsColumn();
    ~OViTunesAlbumsColumn() override;

    std::shared_ptr<ui::View> columnContainerView;
    std::shared_ptr<OVCustomTableView> tableView;
    std::shared_ptr<ui::View> headerContainerView;
    std::shared_ptr<OVResponderChainView> headerView;
    std::shared_ptr<ui::TextField> headerTitle;

    const OVLibraryItems& dataContents() const { return dataContents_; }
    const ui::IndexSet& selectedIndices() const { return selectedIndices_; }

    // ---- The column base.
    std::shared_ptr<ui::View> containerView() override { return columnContainerView; }
    ui::View* focusView() override;
    void showItems(const OVLibraryItems& items) override;
    void clear() override;
    void unload() override;

    // ---- The header.
    void responderChainViewClicked(bool clicked) override;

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
    void updateHeaderTitle();
    void resetSelectionLook();
    void fillCell(OVColumnTableCellView& cell, int row);

    OVLibraryItems dataContents_;
    ui::IndexSet selectedIndices_;
};
