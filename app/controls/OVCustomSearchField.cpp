/*
 * Draws the field over its background inside a rounded clip, and turns each editor change into one
 * call to the delegate.
 */
#include "app/controls/OVCustomSearchField.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVCustomSearchField::OVCustomSearchField(ui::Rect frame) : ui::SearchField(frame) {}

void OVCustomSearchField::drawRect(const ui::Rect& dirtyRect) {
    // setClip replaces the current clip, so the state is saved here and restored at the end to
    // keep the clip within this field.
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_).setClip();
    backgroundColor().value_or(ui::Color::clear()).set();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::SearchField::drawRect(dirtyRect);
    ui::GraphicsContext::restoreGraphicsState();
}

void OVCustomSearchField::textDidChange(const ui::TextViewDelegate::Notification&) {
    // The value still follows the editor, so the delegate reads what was typed.
    validateEditing();
    // Held weakly: once the delegate is gone, typing still updates the value.
    if (auto delegate = customDelegate_.lock()) {
        delegate->searchFieldTextDidChange();
    }
}
