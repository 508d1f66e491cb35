/*
 * Rebuilds the styled title whenever the colours are set together or the hover state changes, with
 * applyTitleColor as the one place that styles it.
 */
#include "app/controls/OVLoginViewHoverButton.h"

void OVLoginViewHoverButton::applyTitleColor(ui::Color color) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.backgroundColor = ui::Color::clear();
    attributes.font =
        titleFont_ ? *titleFont_ : ui::Font::withName("Helvetica Neue", 16).value_or(ui::Font::systemFont(16));
    // Falls back to the system font at 16 when Helvetica Neue can't be found.
    setAttributedTitle(ui::AttributedString(title(), attributes));
}

void OVLoginViewHoverButton::setFontColorWithTitleColor(ui::Color titleColor, ui::Color hoverColor) {
    normalColor_ = titleColor;
    hoverColor_ = hoverColor;
    applyTitleColor(normalColor_);
}

void OVLoginViewHoverButton::setFontColorWithTitleColor(ui::Color titleColor, ui::Color hoverColor, ui::Font font) {
    setFont(font);
    // Stored before the call below, which already styles the title with it.
    titleFont_ = std::move(font);
    setFontColorWithTitleColor(titleColor, hoverColor);
}

void OVLoginViewHoverButton::setMouseHover(bool hover) {
    OVAbstractHoverButton::setMouseHover(hover);
    // Reads the state back from the base class after it has taken the change.
    applyTitleColor(mouseHover() ? hoverColor_ : normalColor_);
}
