#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// A typeface at a size. The product asks for faces by PostScript name; a data table (resources/fonts/FontMap.tsv)
// maps those names onto installed families and weights, and any other installed face is found by its own
// PostScript or family name through fontconfig. Sizes are points, one user-space unit each.
class Font {
public:
    // The installed face that draws the font.
    struct Face {
        std::string family;
        // 100 (thin) … 900 (black), 400 regular, 700 bold.
        int weight = 400;
        bool italic = false;
        bool operator==(const Face&) const = default;
    };

    // nullopt when neither the table nor the installed fonts know the name.
    static std::optional<Font> withName(std::string_view name, double size);
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font italicSystemFont(double size);
    static constexpr double systemFontSize() { return 13.0; }
    // What text without a font attribute is drawn in.
    static Font defaultFont();

    Font(std::string name, Face face, double size);

    // The name it was asked for.
    const std::string& fontName() const { return name_; }
    const std::string& familyName() const { return face_.family; }
    const Face& face() const { return face_; }
    double pointSize() const { return size_; }
    int weight() const { return face_.weight; }
    bool isItalic() const { return face_.italic; }
    Font withSize(double size) const { return Font(name_, face_, size); }

    // Distance from the baseline to the top of the tallest glyphs.
    double ascender() const;
    // Negative: below the baseline.
    double descender() const;
    // Extra space the font asks for between lines.
    double leading() const;
    // The height a line of this font takes in laid-out text: ascender − descender + leading.
    double defaultLineHeight() const;

    // Same name and size.
    bool operator==(const Font& other) const { return name_ == other.name_ && size_ == other.size_; }

private:
    struct Metrics;
    const Metrics& metrics() const;

    std::string name_;
    Face face_;
    double size_ = 0.0;
    mutable std::shared_ptr<const Metrics> metrics_;
};

} // namespace ui
