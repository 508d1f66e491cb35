#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/SecureTextField.h"

// A password field without a focus ring whose caret takes the stroke colour, read each time the editor is asked
// for. `cornerRadius` is kept for the interface files that set it; the field draws with the platform's look.
class OVCustomPasswordTextField : public ui::SecureTextField {
public:
    explicit OVCustomPasswordTextField(ui::Rect frame = {});

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    ui::Color strokeColor() const { return strokeColor_; }
    void setStrokeColor(ui::Color color) { strokeColor_ = color; }

    ui::TextView* currentEditor() const override;

private:
    double cornerRadius_ = 4.0;
    ui::Color strokeColor_ = ui::Color::deviceRGB(1, 1, 1, 0.56);
};
