#include "app/controls/OVSearchTextField.h"

OVSearchTextField::OVSearchTextField(ui::Rect frame) : ui::TextField(frame) {}

void OVSearchTextField::textDidChange(const ui::TextViewDelegate::Notification&) {
    // The base class is not told: the field's ordinary delegate hears nothing of the keystroke.
    validateEditing();
    if (auto delegate = customDelegate_.lock()) {
        delegate->searchTextChangedWithString(stringValue());
    }
}
