#include "app/eqpanels/OVPresetEditTextField.h"

#include "platform/ui/Color.h"
#include "platform/ui/TextView.h"

ui::TextView* OVPresetEditTextField::currentEditor() const {
    ui::TextView* editor = ui::TextField::currentEditor();
    if (!editor) {
        return nullptr;
    }
    editor->setFocusRingType(ui::FocusRingType::None);
    editor->setDrawsBackground(false);
    editor->setInsertionPointColor(ui::Color::white(1.0, 0.8));
    return editor;
}

bool OVPresetEditTextField::becomeFirstResponder() {
    const bool became = ui::TextField::becomeFirstResponder();
    // The editor is the window's shared one: style it each time this field takes it.
    currentEditor();
    return became;
}
