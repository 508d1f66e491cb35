#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class TextField;
class Window;
} // namespace ui

class OVSmallStrokeButton;

// A colour given in 256ths, as the install flow's artwork names them.
constexpr ui::Color installFlowColor(double red, double green, double blue) {
    return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0);
}

// The install flow's look: every screen of it (install, upgrade, restart, caution, success) gives its window the
// same dark, title-less frame that moves by its background. Colours are given in 256ths, as the artwork names them.
class OVInstallWindowStyle {
public:
    OVInstallWindowStyle() = delete;

    static constexpr ui::Color rgb256(double red, double green, double blue) {
        return installFlowColor(red, green, blue);
    }

    static constexpr ui::Color kWindowBackground = installFlowColor(25, 27, 31);
    // The restart, caution and success screens.
    static constexpr ui::Color kRestartBackground = installFlowColor(57, 61, 66);
    static constexpr ui::Color kButtonBlue = installFlowColor(12, 92, 225);
    static constexpr ui::Color kTextWhite = installFlowColor(255, 255, 255);
    static constexpr ui::Color kLinkBlue = installFlowColor(110, 219, 255);
    static constexpr ui::Color kTextGrey = installFlowColor(195, 202, 212);

    // Style-mask bits the frame gains: full-size content view, textured background and miniaturizable.
    static constexpr uint32_t kTexturedBackground = 1u << 8;
    static constexpr uint32_t kAddedStyleMask = 0x8104;
    static constexpr double kButtonCornerRadius = 5;

    // The text of a key in the main table (the key itself when the table has none).
    static std::string localized(std::string_view key);
    // A title centred over its whole length, truncated at its tail, with an optional single underline.
    static ui::AttributedString centredTitle(const std::string& text, ui::Color color, const ui::Font& font,
                                             std::optional<ui::Color> underline = std::nullopt);
    // The flow's blue rounded button: the title, stroke and (unless `filled` is false) fill in kButtonBlue.
    static void styleButton(OVSmallStrokeButton& button, const ui::AttributedString& title, bool filled = true);
    // A label of one localised line in that font and colour.
    static void setLine(ui::TextField& label, std::string_view key, const ui::Font& font, ui::Color color = kTextWhite);
};

// Movable by its background, a transparent title bar with the title hidden, the mask bits of
// OVInstallWindowStyle::kAddedStyleMask ORed in, the zoom button hidden and the background colour given.
void applyInstallWindowStyle(ui::Window& window, ui::Color background = OVInstallWindowStyle::kWindowBackground);
