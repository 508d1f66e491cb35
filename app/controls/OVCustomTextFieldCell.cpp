/*
 * Paints a fill behind the base cell's drawing, chosen by whether the field has an editor.
 */
#include "app/controls/OVCustomTextFieldCell.h"

#include "app/controls/OVSharedColors.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"

void OVCustomTextFieldCell::drawWithFrame(const ui::Rect& frame, ui::View* view) {
    // A view that isn't a text field counts as not editing.
    auto* field = dynamic_cast<ui::TextField*>(view);
    bool editing = field && field->currentEditor();
    (editing ? themeColor292B30() : ui::Color::clear()).set();
    ui::GraphicsContext::rectFillUsingOperation(frame, ui::GraphicsContext::currentCompositingOperation());
    ui::TextFieldCell::drawWithFrame(frame, view);
}
