#pragma once

#include "platform/ui/TableView.h"

// A table whose rows hold editable text (the profile list): a text field in a row takes the keyboard with the
// first click, and every click on a row tells the delegate the selection changed, even when it did not, so the
// owner can react to a click on the selected row.
class OVEditableTableView : public ui::TableView {
public:
    using ui::TableView::TableView;

    bool validateProposedFirstResponder(ui::Responder& responder, const ui::Event* event) override;
    void mouseDown(const ui::Event& event) override;
};
