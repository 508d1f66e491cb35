/*
 * Ties the caret's colour to the field by overriding currentEditor, the call that hands out the
 * editor.
 */
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"

// A field whose caret takes its stroke colour while it is edited.
class OVCustomStrokeTextfield : public ui::TextField {
public:
    explicit OVCustomStrokeTextfield(ui::Rect frame = {});

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    ui::Color strokeColor() const { return strokeColor_; }
    // Stores the colour only; the caret takes it at the next call of currentEditor.
    void setStrokeColor(ui::Color color) { strokeColor_ = color; }

    ui::TextView* currentEditor() const override;

private:
    double cornerRadius_ = 4.0;
    ui::Color strokeColor_ = ui::Color::deviceRGB(1, 1, 1, 0.56);
};
