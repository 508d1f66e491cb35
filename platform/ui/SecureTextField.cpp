/*
 * Makes its cell secure and single-line, if it has a text field cell.
 */
#include "platform/ui/SecureTextField.h"

namespace ui {

SecureTextField::SecureTextField(Rect frame) : TextField(frame) {
    if (auto* c = textFieldCell()) {
        c->setSecure(true);
        c->setUsesSingleLineMode(true);
    }
}

} // namespace ui
