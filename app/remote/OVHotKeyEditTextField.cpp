/*
 * Keeps the window's text editor in this field's style. Keyboard focus and a mouse click take the
 * same path: prepare the editor, let the base class start editing, then call currentEditor, whose
 * styling is wanted here and not its result.
 */
#include "app/remote/OVHotKeyEditTextField.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kInsertionPointAlpha = 0.8;

std::string localized(std::string_view key) {
    const auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key) : std::string(key);
}

} // namespace

ui::TextView* OVHotKeyEditTextField::currentEditor() const {
    ui::TextView* editor = ui::TextField::currentEditor();
    if (editor) {
        editor->setFocusRingType(ui::FocusRingType::None);
        editor->setDrawsBackground(false);
        editor->setInsertionPointColor(ui::Color::white(1.0, kInsertionPointAlpha));
    }
    return editor;
}

fnd::Value OVHotKeyEditTextField::accessibilityValue() const {
    fnd::Value own = ui::TextField::accessibilityValue();
    // Falls back to the field's text when the base class gives no string, so the hint has a value
    // before it.
    const std::string value = own.isString() ? own.stringValue() : stringValue();
    return fnd::Value(value + ", " + localized(kAccessibilityHintKey));
}

bool OVHotKeyEditTextField::becomeFirstResponder() {
    prepareEditor();
    const bool became = ui::TextField::becomeFirstResponder();
    currentEditor();
    return became;
}

void OVHotKeyEditTextField::mouseDown(const ui::Event& event) {
    prepareEditor();
    ui::TextField::mouseDown(event);
    currentEditor();
}

void OVHotKeyEditTextField::prepareEditor() {
    // An editor already at work needs no preparing, since the currentEditor call in this condition
    // has just styled it.
    if (ui::Window* window = this->window(); window && !currentEditor()) {
        if (auto editor = window->fieldEditor(true, this)) {
            editor->setFocusRingType(ui::FocusRingType::None);
        }
    }
}
