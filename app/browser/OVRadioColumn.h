#pragma once

#include "app/browser/OVItemTableColumn.h"

#include <memory>
#include <string>

// The radio column of entries that lead to more choices: the countries, the catalogue's categories and the
// collections in a category, 200 points wide, under the header "Select " and the entry's name. Rows show a logo
// (circles under a root entry, squares with the "tags" picture under the tags list, rounded corners otherwise);
// logos come from the radio logo cache and land only on a row still showing their entry. Selecting, the header's
// click and dragging are the one-table column's.
//
// Make it with make(); main thread only.
class OVRadioColumn : public OVItemTableColumn {
public:
    static constexpr const char* kNibName = "OVRadioColumn";
    static constexpr const char* kRadioCellIdentifier = "RadioCell";
    static constexpr const char* kTagCellIdentifier = "TagCell";
    static constexpr const char* kTagsImage = "tags";
    static constexpr double kRowHeight = 48;
    static constexpr double kWidth = 200;

    static std::shared_ptr<OVRadioColumn> make(double height = 577);

    OVRadioColumn();
    ~OVRadioColumn() override;

protected:
    std::string cellIdentifier() const override;
    void fillRow(OVColumnTableCellView& cell, const OVLibraryItem& item) override;
};
