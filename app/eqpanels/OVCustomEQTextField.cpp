#include "app/eqpanels/OVCustomEQTextField.h"

#include "app/core/OVServiceLocator.h"
#include "app/settings/OVDefaults.h"

#include "platform/ui/TextView.h"

OVCustomEQTextField::OVCustomEQTextField(ui::Rect frame) : ui::TextField(frame) {}

void OVCustomEQTextField::selectText(ui::ActionTarget* sender) {
    // The box showed the band's value; typing starts from nothing rather than from a selection to type over.
    ui::TextField::selectText(sender);
    setStringValue({});
    if (auto defaults = OVServiceLocator::sharedServiceLocator().orvoDefaults()) {
        defaults->setHasEQValueEditMode(true);
    }
    currentEditor();
}

ui::TextView* OVCustomEQTextField::currentEditor() const {
    ui::TextView* editor = ui::TextField::currentEditor();
    if (editor) {
        editor->setFocusRingType(ui::FocusRingType::None);
        editor->setDrawsBackground(false);
        editor->setInsertionPointColor(ui::Color::whiteColor().withAlphaComponent(0.8));
    }
    return editor;
}
