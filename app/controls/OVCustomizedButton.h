/*
 * Holds the look of a flat button as plain values that drawRect reads afresh on each pass. The
 * setters just store their value and ask for no redisplay, so a change made while the button is on
 * screen needs one requested by the caller.
 */
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

#include <optional>

// A flat button with an optional border and its own title for the disabled state.
class OVCustomizedButton : public ui::Button {
public:
    explicit OVCustomizedButton(ui::Rect frame = {}) : ui::Button(frame) {}

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width) { strokeWidth_ = width; }
    double offsetY() const { return offsetY_; }
    void setOffsetY(double offsetY) { offsetY_ = offsetY; }
    ui::Color strokeColor() const { return strokeColor_; }
    void setStrokeColor(ui::Color color) { strokeColor_ = color; }
    bool shouldDrawStroke() const { return shouldDrawStroke_; }
    void setShouldDrawStroke(bool draw) { shouldDrawStroke_ = draw; }
    std::optional<ui::AttributedString> disableAttributedString() const { return disableAttributedString_; }
    void setDisableAttributedString(std::optional<ui::AttributedString> text) {
        disableAttributedString_ = std::move(text);
    }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backgroundColor_ = ui::Color::clear();
    double cornerRadius_ = 0.0;
    double strokeWidth_ = 1.0;
    // The y at which the title's rectangle starts. The title is not centred vertically, so the
    // owner picks this to suit the font and height.
    double offsetY_ = 0.0;
    ui::Color strokeColor_ = ui::Color::clear();
    bool shouldDrawStroke_ = false;
    // When empty, a disabled button draws its ordinary attributed title.
    std::optional<ui::AttributedString> disableAttributedString_;
};
