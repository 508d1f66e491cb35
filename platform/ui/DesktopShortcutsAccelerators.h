#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

class DesktopShortcutsKeymap;

// Reads the key combinations of the desktops' shortcut settings into a virtual key code and event flags
// (DesktopModifiers' layout). A key the layout does not type, or a modifier outside the map, reads as nothing, so
// a combination is never widened into one it is not.
class DesktopShortcutsAccelerators {
public:
    struct Combination {
        uint16_t keyCode = 0;
        uint32_t modifiers = 0;
        bool operator==(const Combination&) const = default;
    };

    // GNOME's form: "<Primary><Alt>t", "<Super>Up", "Print"; "" and "disabled" are no combination.
    static std::optional<Combination> parseGnome(std::string_view text, const DesktopShortcutsKeymap& keymap);
    // KDE's form: "Ctrl+Alt+T", "Meta+Shift+Print", "Ctrl++", "Num+5", "Volume Up"; "none" is no combination.
    static std::optional<Combination> parseKde(std::string_view text, const DesktopShortcutsKeymap& keymap);
};

} // namespace ui
