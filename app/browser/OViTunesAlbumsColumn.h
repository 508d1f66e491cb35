#pragma once

#include "app/browser/OVItemTableColumn.h"

#include <memory>
#include <string>

// The Music library's albums: a one-table column of entries under the header "Select " and the parent's name, at
// most 200 wide; rows show the placeholder art (round under a section's entry, square under the tags list,
// rounded corners otherwise). Selecting, the header's click and dragging are the one-table column's.
//
// Make it with make(); main thread only.
class OViTunesAlbumsColumn : public OVItemTableColumn {
public:
    static constexpr const char* kCellIdentifier = "iTunesAlbumCell";
    static constexpr double kRowHeight = 48;
    static constexpr double kWidth = 200;

    static std::shared_ptr<OViTunesAlbumsColumn> make(double height = 577);

    OViTunesAlbumsColumn();
    ~OViTunesAlbumsColumn() override;

protected:
    std::string cellIdentifier() const override { return kCellIdentifier; }
    void fillRow(OVColumnTableCellView& cell, const OVLibraryItem& item) override;
};
