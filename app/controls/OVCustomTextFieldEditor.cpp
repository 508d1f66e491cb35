#include "app/controls/OVCustomTextFieldEditor.h"

void OVCustomTextFieldEditor::drawInsertionPointInRect(const ui::Rect& rect, ui::Color color, bool turnedOn) {
    // The editor is flipped: a larger y is lower.
    ui::TextView::drawInsertionPointInRect(rect.offsetBy(0, 4), color, turnedOn);
}
