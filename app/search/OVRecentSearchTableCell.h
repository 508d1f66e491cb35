#pragma once

#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/TextField.h"

#include <memory>

// A recent search's row in the search pop-over: the text alone, with no hover or selection fill.
class OVRecentSearchTableCell : public OVColumnTableCellView {
public:
    explicit OVRecentSearchTableCell(ui::Rect frame = {});

    // A row of the width, with its label, as the interface makes it.
    static std::shared_ptr<OVRecentSearchTableCell> makeCell(double width);

    std::shared_ptr<ui::TextField> itemName;

    // The outlets are connected: the label's look and the clear fills.
    void awakeFromNib();
};
