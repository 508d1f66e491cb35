#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ui {

// Turns the key names of desktop shortcut settings (keysym names such as "t", "Print" or "XF86AudioPlay") into the
// key that types them on one keyboard layout. Built from XKB names alone, so it needs no display.
class DesktopShortcutsKeymap {
public:
    struct Key {
        // Virtual key code (KeyCodes).
        uint16_t keyCode = 0;
        // The keysym lies on the key's Shift level, so typing it holds Shift.
        bool shifted = false;
    };

    // layout and variant empty: xkbcommon's defaults. Null when the layout cannot be compiled.
    static std::unique_ptr<DesktopShortcutsKeymap> create(const std::string& layout = {},
                                                          const std::string& variant = {});

    // The key of a keysym name, letters taken in lower case (as accelerators are); nothing for an unknown name or
    // a keysym no key of the layout types without other modifiers than Shift.
    std::optional<Key> keyForName(std::string_view name) const;
    // The key of one character ("+", "ä").
    std::optional<Key> keyForCharacter(char32_t character) const;
    std::optional<Key> keyForKeysym(uint32_t keysym) const;

private:
    DesktopShortcutsKeymap() = default;
    std::unordered_map<uint32_t, Key> keys_;
};

} // namespace ui
