#pragma once

namespace ui {

// Names of the platform's appearances. Views and windows record them and pass them down; drawing does not read
// them (the product draws its own dark look whatever the name).
struct Appearance {
    static constexpr const char* kAqua = "NSAppearanceNameAqua";
    static constexpr const char* kDarkAqua = "NSAppearanceNameDarkAqua";
    static constexpr const char* kVibrantLight = "NSAppearanceNameVibrantLight";
    static constexpr const char* kVibrantDark = "NSAppearanceNameVibrantDark";
};

} // namespace ui
