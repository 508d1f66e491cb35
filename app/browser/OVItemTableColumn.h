#pragma once

#include "app/browser/OVTableColumn.h"
#include "app/controls/OVResponderChainViewDelegate.h"

#include "platform/ui/Color.h"

#include <memory>
#include <string>

namespace ui {
class View;
}
class OVColumnTableCellView;
class OVResponderChainView;
class OVRoundedImageView;

// A column that is one table of choices under a header line ("Select " and the parent's name), like the radio
// column and the Music library's albums. A click on the header gives the table the keyboard. Selecting a row has
// the browser open its children; rows drag out as their identifiers ("CustomType").
//
// A subclass builds the views in its make() (buildViews, then its cells' makers on tableView) and fills its rows.
// Main thread only.
class OVItemTableColumn : public OVTableColumn,
                          public OVResponderChainViewDelegate,
                          public std::enable_shared_from_this<OVItemTableColumn> {
public:
    static constexpr const char* kSelectPrefixKey = "Select ";
    static constexpr const char* kCustomType = "CustomType";
    static constexpr const char* kTagsPermalink = "file://tags.json";
    static constexpr const char* kPlaceholderImage = "radio_placeholder";
    static constexpr double kHeaderHeight = 40;
    static constexpr ui::Color kColumnBackground = ui::Color::rgb(0.13671875, 0.14453125, 0.16015625);
    static constexpr ui::Color kHeaderColor = ui::Color::rgb(0.44140625, 0.44140625, 0.4453125);
    static constexpr ui::Color kTextNormal = ui::Color::rgb(0.64453125, 0.64453125, 0.64453125);
    static constexpr ui::Color kTextSelected = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);

    std::shared_ptr<ui::View> headerContainerView;
    std::shared_ptr<OVResponderChainView> headerView;

    // ---- The column base: the header is named after the parent.
    void showItems(const OVLibraryItems& items) override;

    // ---- The header.
    void responderChainViewClicked(bool clicked) override;

    // ---- The table.
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    void tableViewSelectionDidChange(const ui::TableViewDelegate::Notification& notification) override;
    bool tableViewWriteRowsWithIndexes(ui::TableView& table, const ui::IndexSet& rows,
                                       ui::Pasteboard& pasteboard) override;

protected:
    struct Layout {
        double width = 200;
        double height = 577;
        // The table column's identifier.
        std::string columnIdentifier;
        // Whether the column and its header paint the column colour (and take the clicks on empty background).
        bool paintsBackground = false;
    };

    OVItemTableColumn(OVMusicDataStoreType type, double width, double rowHeight);

    // The header, the scroll view and the table, wired to this column; call once from make(), on a shared column.
    void buildViews(const Layout& layout);
    // A row of a logo and a one-line name, as the column's rows are drawn.
    static std::shared_ptr<OVColumnTableCellView> makeLogoRow(const std::string& identifier, double width,
                                                              double height);
    // The logo's shape by the listed entry: circles under a section's entry, squares under the tags list, rounded
    // corners otherwise; the placeholder picture until a logo comes.
    void shapeLogo(OVRoundedImageView& logo, bool underRootEntry) const;
    bool underTagsList() const;

    // The kind of cell a row takes (its maker is registered on tableView).
    virtual std::string cellIdentifier() const = 0;
    // The row's own contents; its selection look and colours are set already.
    virtual void fillRow(OVColumnTableCellView& cell, const OVLibraryItem& item) = 0;

private:
    void updateHeaderTitle();
};
