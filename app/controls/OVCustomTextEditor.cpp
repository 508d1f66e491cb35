/*
 * Turns vertical arrow keys and clicks into notifications, passing other keys straight to the base
 * editor.
 */
#include "app/controls/OVCustomTextEditor.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyCodes.h"

void OVCustomTextEditor::keyDown(const ui::Event& event) {
    if (event.keyCode() == ui::KeyCodes::kUpArrow || event.keyCode() == ui::KeyCodes::kDownArrow) {
        fnd::NotificationCenter::defaultCenter().post(kArrowKeyDownNotification, &event);
        // Stops here so that the base editor doesn't also move the caret.
        return;
    }
    ui::TextView::keyDown(event);
}

void OVCustomTextEditor::mouseDown(const ui::Event& event) {
    fnd::NotificationCenter::defaultCenter().post(kArrowMouseDownNotification, &event);
    ui::TextView::mouseDown(event);
}
