/*
 * Picks the text editor for a field by the client's type, sharing one editor among search fields.
 */
#include "app/controls/OrvoWindow.h"

#include "app/controls/OVCustomSearchField.h"

const std::shared_ptr<OVCustomTextEditor>& OrvoWindow::sharedSearchFieldEditor() {
    static const std::shared_ptr<OVCustomTextEditor> editor = std::make_shared<OVCustomTextEditor>();
    return editor;
}

std::shared_ptr<ui::TextView> OrvoWindow::fieldEditor(bool create, ui::ActionTarget* client) {
    // A null client fails this cast too and goes to the platform's choice.
    if (dynamic_cast<OVCustomSearchField*>(client)) {
        // Whatever `create` says: the editor exists for good once asked for.
        const auto& editor = sharedSearchFieldEditor();
        // Repeated on each request, which leaves an already marked editor unchanged.
        editor->setFieldEditor(true);
        return editor;
    }
    return ui::Window::fieldEditor(create, client);
}
