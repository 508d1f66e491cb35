/*
 * Puts an optional coloured line along the bottom edge of a text field, styles its editor for a
 * dark background and turns a click into the field's action.
 */
#include "app/controls/OVTextLineField.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/TextView.h"

OVTextLineField::OVTextLineField(ui::Rect frame) : ui::TextField(frame) {}

ui::TextView* OVTextLineField::currentEditor() const {
    ui::TextView* editor = ui::TextField::currentEditor();
    // Null from the base is passed on as it is. Otherwise the styling is repeated on each call,
    // covering a newly supplied editor.
    if (editor) {
        editor->setFocusRingType(ui::FocusRingType::None);
        editor->setDrawsBackground(false);
        editor->setInsertionPointColor(ui::Color::whiteColor().withAlphaComponent(0.8));
        ui::TextAttributes selected;
        selected.backgroundColor = ui::Color::gray();
        selected.foregroundColor = ui::Color::black();
        editor->setSelectedTextAttributes(selected);
    }
    return editor;
}

void OVTextLineField::drawRect(const ui::Rect& dirtyRect) {
    // The base draws first, so the line lies over it.
    ui::TextField::drawRect(dirtyRect);
    if (!baseLineColor_) {
        return;
    }
    // Controls are flipped: maxY is the bottom edge.
    ui::Rect b = bounds();
    ui::BezierPath line;
    line.moveTo({b.minX(), b.maxY()});
    line.lineTo({b.maxX(), b.maxY()});
    baseLineColor_->setStroke();
    line.stroke();
}

void OVTextLineField::mouseDown(const ui::Event&) {
    sendAction();
}
