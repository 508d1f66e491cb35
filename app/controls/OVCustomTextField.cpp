/*
 * Colours the caret each time the editor is fetched.
 */
#include "app/controls/OVCustomTextField.h"

#include "platform/ui/TextView.h"

OVCustomTextField::OVCustomTextField(ui::Rect frame) : ui::TextField(frame) {}

ui::TextView* OVCustomTextField::currentEditor() const {
    ui::TextView* editor = ui::TextField::currentEditor();
    if (editor) {
        editor->setInsertionPointColor(ui::Color::whiteColor().withAlphaComponent(0.8));
    }
    return editor;
}

void OVCustomTextField::mouseDown(const ui::Event& event) {
    ui::TextField::mouseDown(event);
    // Comes after the base handling, so that the click's own caret placement doesn't replace the
    // selection.
    selectText(this);
}
