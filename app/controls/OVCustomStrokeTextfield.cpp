/*
 * Recolours the caret whenever the editor is asked for; with no editor it changes nothing and
 * returns null.
 */
#include "app/controls/OVCustomStrokeTextfield.h"

#include "platform/ui/TextView.h"

OVCustomStrokeTextfield::OVCustomStrokeTextfield(ui::Rect frame) : ui::TextField(frame) {}

ui::TextView* OVCustomStrokeTextfield::currentEditor() const {
    ui::TextView* editor = ui::TextField::currentEditor();
    if (editor) {
        editor->setInsertionPointColor(strokeColor_);
    }
    return editor;
}
