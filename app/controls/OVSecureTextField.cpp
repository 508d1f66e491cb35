/*
 * Restyles the editor on every request, after the base class has supplied it; a null editor is
 * passed back untouched.
 */
#include "app/controls/OVSecureTextField.h"

#include "platform/ui/TextView.h"

ui::TextView* OVSecureTextField::currentEditor() const {
    ui::TextView* editor = ui::SecureTextField::currentEditor();
    if (editor) {
        editor->setFocusRingType(ui::FocusRingType::None);
        editor->setInsertionPointColor(ui::Color::whiteColor().withAlphaComponent(0.8));
    }
    return editor;
}
