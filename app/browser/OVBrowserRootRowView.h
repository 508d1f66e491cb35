#pragma once

#include "platform/ui/TableRowView.h"

// A row of the source outline: the panel background, darkened while the row is a drop's target.
class OVBrowserRootRowView : public ui::TableRowView {
public:
    using ui::TableRowView::TableRowView;

    void drawRect(const ui::Rect& dirtyRect) override;
};
