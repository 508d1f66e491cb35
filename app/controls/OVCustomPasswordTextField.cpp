/*
 * Does its styling as a side effect of currentEditor: each call turns off the cell's focus ring,
 * but the caret is coloured only while an editor exists.
 */
#include "app/controls/OVCustomPasswordTextField.h"

#include "platform/ui/Cell.h"
#include "platform/ui/TextView.h"

OVCustomPasswordTextField::OVCustomPasswordTextField(ui::Rect frame) : ui::SecureTextField(frame) {}

ui::TextView* OVCustomPasswordTextField::currentEditor() const {
    ui::TextView* editor = ui::SecureTextField::currentEditor();
    cell()->setFocusRingType(ui::FocusRingType::None);
    if (editor) {
        editor->setInsertionPointColor(strokeColor_);
    }
    return editor;
}
