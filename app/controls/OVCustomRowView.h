#pragma once

#include "platform/ui/TableRowView.h"

// The row of the product's lists: the system paints neither background nor selection (the cells paint their state),
// and a floating group row hides its collapse button for good.
class OVCustomRowView : public ui::TableRowView {
public:
    using ui::TableRowView::TableRowView;

    // Plain lists switch it off.
    bool enableCollapseHideBehaviour = true;
    bool drawsBackground = true;

    void setFloating(bool floating) override;
    void drawBackgroundInRect(const ui::Rect& dirtyRect) override;
    void drawSelectionInRect(const ui::Rect& dirtyRect) override;
};
