/*
 * Sets up the albums table and shapes the art in its rows. make builds the views first and then
 * registers the row factory, because the table it registers with exists only after buildViews;
 * fillRow then adjusts each row according to the column's parent.
 */
#include "app/browser/OViTunesAlbumsColumn.h"

#include "app/browser/OVLibraryRootItem.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVRoundedImageView.h"

std::shared_ptr<OViTunesAlbumsColumn> OViTunesAlbumsColumn::make(double height) {
    auto column = std::make_shared<OViTunesAlbumsColumn>();
    column->buildViews({.width = kWidth,
                        .height = height,
                        .columnIdentifier = "iTunesAlbumColumn",
                        .paintsBackground = true});
    column->tableView->registerViewFactory(kCellIdentifier,
                                           [] { return makeLogoRow(kCellIdentifier, kWidth, kRowHeight); });
    return column;
}

OViTunesAlbumsColumn::OViTunesAlbumsColumn()
    : OVItemTableColumn(OVMusicDataStoreType::OVMusicDataStoreTypeITunes, kWidth, kRowHeight) {}

OViTunesAlbumsColumn::~OViTunesAlbumsColumn() = default;

void OViTunesAlbumsColumn::fillRow(OVColumnTableCellView& cell, const OVLibraryItem& /*item*/) {
    if (auto* art = dynamic_cast<OVRoundedImageView*>(cell.imageView().get())) {
        // The flag is true only when the parent is a library root item; a null parent gives false.
        // The parent is read as the row is filled, so it has to be set before the rows are shown.
        shapeLogo(*art, static_cast<bool>(std::dynamic_pointer_cast<OVLibraryRootItem>(parent)));
    }
}
