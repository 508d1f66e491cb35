#pragma once

#include "app/controls/OVRowViewState.h"
#include "platform/ui/TableCellView.h"

// The cell of the library browser's columns; its drawing reads the state that the column's table sets as it gains
// and loses the focus.
class OVColumnTableCellView : public ui::TableCellView {
public:
    using ui::TableCellView::TableCellView;

    OVRowViewState state = OVRowViewState::ovRowViewStateNormal;
};
