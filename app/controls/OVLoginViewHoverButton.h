/*
 * Keeps a normal and a hover colour and restyles the title as the hover state changes. The
 * setFontColorWithTitleColor calls store both colours and show the normal one at once, while the
 * single colour setters only store.
 */
#pragma once

#include "app/controls/OVAbstractHoverButton.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <optional>

// A hover button whose title changes colour under the pointer, in its own font or Helvetica Neue 16.
class OVLoginViewHoverButton : public OVAbstractHoverButton {
public:
    explicit OVLoginViewHoverButton(ui::Rect frame = {}) : OVAbstractHoverButton(frame) {}

    ui::Color normalColor() const { return normalColor_; }
    void setNormalColor(ui::Color color) { normalColor_ = color; }
    ui::Color hoverColor() const { return hoverColor_; }
    void setHoverColor(ui::Color color) { hoverColor_ = color; }

    void setFontColorWithTitleColor(ui::Color titleColor, ui::Color hoverColor);
    void setFontColorWithTitleColor(ui::Color titleColor, ui::Color hoverColor, ui::Font font);

    void setMouseHover(bool hover) override;
    bool allowsVibrancy() const override { return false; }

private:
    void applyTitleColor(ui::Color color);

    // 34/256 in each channel, a dark grey.
    ui::Color normalColor_ = ui::Color::rgb(0.1328125, 0.1328125, 0.1328125);
    // 220/256 in each channel, a light grey at 70% opacity.
    ui::Color hoverColor_ = ui::Color::rgb(0.859375, 0.859375, 0.859375, 0.7);
    // Empty until the overload with a font is used; the two-colour overload leaves it as it is.
    std::optional<ui::Font> titleFont_;
};
