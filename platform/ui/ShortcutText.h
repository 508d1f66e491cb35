#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// A key combination as Linux desktops write it ("Ctrl+Alt+O"). Shortcuts are stored and matched in the compact
// symbol form ("⌃⌥O"); only what is shown is spelled out. On Linux the command and the control bits both come from
// the Ctrl key, so either shows as one "Ctrl".
class ShortcutText {
public:
    // The modifiers of `modifierFlags` (ui::Event's bits) and then `key`: "Ctrl+Alt+Shift+Q".
    static std::string forModifiers(uint64_t modifierFlags, std::string_view key);
    // `text` with every stored combination in it ("⌃⌥Space", "⇧⌘Z": symbols, then the key up to the next white space)
    // spelled out; the rest is left as it is.
    static std::string spelledOut(std::string_view text);
};

} // namespace ui
