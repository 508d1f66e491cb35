#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ParagraphStyle.h"

#include <optional>
#include <string>

namespace ui {

// The attributes of a run of text; an absent one takes the default (the default font, black, no decoration).
struct TextAttributes {
    // Underline styles, as the platform numbers them.
    static constexpr int kUnderlineStyleNone = 0x00;
    static constexpr int kUnderlineStyleSingle = 0x01;
    static constexpr int kUnderlineStyleThick = 0x02;
    static constexpr int kUnderlineStyleDouble = 0x09;

    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<int> underlineStyle;
    std::optional<Color> underlineColor;
    // Percent of the font size: positive draws only the outline, negative fills and outlines (thicker glyphs).
    std::optional<double> strokeWidth;
    // Defaults to the foreground colour.
    std::optional<Color> strokeColor;
    std::optional<std::string> link;
    // Points; positive raises the text.
    std::optional<double> baselineOffset;
    // Extra points after each character.
    std::optional<double> kern;

    // The attributes set in `other` replace these.
    void merge(const TextAttributes& other);

    bool operator==(const TextAttributes&) const = default;
};

} // namespace ui
