#pragma once

#include "platform/ui/TableRowView.h"

// A row of an editable list: its selection is a dark plate with rounded corners, 17 points in from either side.
class OVEditableRowView : public ui::TableRowView {
public:
    using ui::TableRowView::TableRowView;

    void drawSelectionInRect(const ui::Rect& dirtyRect) override;
};
