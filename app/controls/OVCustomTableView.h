#pragma once

#include "app/controls/OVRowViewState.h"
#include "platform/ui/TableView.h"

#include <memory>

class OVCustomTableDelegate;

// A list whose context menu comes only from a delegate that adopts `OVCustomTableDelegate` (the table's own menu is
// never shown), whose delegate sees key presses first and may switch drop feedback off, and which marks the selected
// rows' column cells active while it holds the focus and inactive once it loses it.
class OVCustomTableView : public ui::TableView {
public:
    using ui::TableView::TableView;

    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event) override;
    void keyDown(const ui::Event& event) override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    DraggingDestinationFeedbackStyle draggingDestinationFeedbackStyle() const override;
    // Fixed by the delegate's answer; a set style is ignored.
    void setDraggingDestinationFeedbackStyle(DraggingDestinationFeedbackStyle) override {}

private:
    OVCustomTableDelegate* customDelegate() const;
    void markSelectedCells(OVRowViewState state);
};
