#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextAttributes.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The login window's shared look: its colours are given as 0–255 components, its one face is "Helvetica Neue"
// (the font table's substitute where the face is not installed), and its texts are looked up in the main bundle.
namespace login_style {

inline constexpr const char* kFontName = "Helvetica Neue";

constexpr ui::Color rgb255(double red, double green, double blue, double alpha = 1.0) {
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

constexpr ui::Color grey255(double value, double alpha = 1.0) {
    return rgb255(value, value, value, alpha);
}

// The window is a mid grey (112) on which a faint field would vanish: text fields sit in a dark box whose edge stands
// out from the window at over 3:1, and their placeholders stand out from the box at over 4.5:1.
inline constexpr ui::Color kFieldFill = rgb255(28, 30, 34);
inline constexpr ui::Color kFieldPlaceholder = rgb255(160, 170, 181);

inline ui::Font font(double size) {
    return ui::Font::withName(kFontName, size).value_or(ui::Font::systemFont(size));
}

// The main bundle's text for the key; an unknown key reads as itself.
inline std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key) : std::string(key);
}

inline ui::AttributedString text(std::string string, ui::Color color, double size, bool centred = false,
                                 std::optional<int> underline = std::nullopt) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = font(size);
    if (centred) {
        ui::ParagraphStyle paragraph;
        paragraph.setAlignment(ui::TextAlignment::Center);
        attributes.paragraphStyle = paragraph;
    }
    if (underline) {
        attributes.underlineStyle = *underline;
        attributes.underlineColor = color;
    }
    return ui::AttributedString(std::move(string), attributes);
}

// Replaces each "%@" in turn by the arguments; a format written for one argument and given none shows as written.
std::string format(const std::string& format, std::initializer_list<std::string> arguments);

// The text's length in UTF-16 units, as the product counts the characters of a password or a code.
constexpr size_t utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            // A lead byte of four starts a character beyond the basic plane: two units.
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// Colours the screens share.
inline constexpr ui::Color kEnabledButtonFill = rgb255(0, 86, 172);
inline constexpr ui::Color kEnabledButtonHover = rgb255(0, 108, 216);
inline constexpr ui::Color kErrorMessage = rgb255(132, 83, 98);
inline constexpr ui::Color kSuccessMessage = rgb255(8, 152, 24);
inline constexpr ui::Color kDescription = rgb255(132, 83, 98);
inline constexpr ui::Color kFixedEmail = rgb255(105, 117, 128, 0.6);
inline constexpr double kMessageSize = 13;

} // namespace login_style
