#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

#include <optional>

// A text button with a rounded clip, its title in `textNormalColor`, and a grey inner border while disabled.
// `strokeColor` is kept for the callers that set it, though the drawing never shows it.
class OVCustomTextButton : public ui::Button {
public:
    explicit OVCustomTextButton(ui::Rect frame = {}) : ui::Button(frame) {}

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    std::optional<ui::Color> strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<ui::Color> color) { strokeColor_ = color; }
    std::optional<ui::Color> textNormalColor() const { return textNormalColor_; }
    void setTextNormalColor(std::optional<ui::Color> color) { textNormalColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double cornerRadius_ = 0.0;
    std::optional<ui::Color> strokeColor_;
    std::optional<ui::Color> textNormalColor_;
};
