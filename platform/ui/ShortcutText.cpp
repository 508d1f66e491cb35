/*
 * Turns modifier flags and stored symbol shortcuts into readable text. spelledOut scans its input
 * from the front, gathers a run of symbols into flags and passes them with the key to
 * forModifiers, which alone decides the names and their order. Text outside a combination is
 * copied byte by byte.
 */
#include "platform/ui/ShortcutText.h"

#include "platform/ui/Event.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ui {

namespace {

constexpr std::array<std::pair<std::string_view, uint64_t>, 4> kSymbols = {{
    {"\u2303", Event::kControlFlag},
    {"\u2325", Event::kOptionFlag},
    {"\u21e7", Event::kShiftFlag},
    {"\u2318", Event::kCommandFlag},
}};

} // namespace

std::string ShortcutText::forModifiers(uint64_t modifierFlags, std::string_view key) {
    std::string text;
    if (modifierFlags & (Event::kControlFlag | Event::kCommandFlag)) {
        text += "Ctrl+";
    }
    if (modifierFlags & Event::kOptionFlag) {
        text += "Alt+";
    }
    if (modifierFlags & Event::kShiftFlag) {
        text += "Shift+";
    }
    return text.append(key);
}

std::string ShortcutText::spelledOut(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        uint64_t flags = 0;
        // Repeats until a pass over the table finds nothing, so the symbols may stand in any
        // order.
        for (bool found = true; found;) {
            found = false;
            for (const auto& [symbol, flag] : kSymbols) {
                if (text.starts_with(symbol)) {
                    flags |= flag;
                    text.remove_prefix(symbol.size());
                    found = true;
                }
            }
        }
        if (!flags) {
            // Other UTF-8 characters pass through one byte at a time; no symbol can match in the
            // middle of one, because lead and continuation bytes differ.
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        // The key runs up to the next white space ("Space", "↑", "F5").
        const size_t end = std::min(text.find_first_of(" \t\n"), text.size());
        out += forModifiers(flags, text.substr(0, end));
        text.remove_prefix(end);
    }
    return out;
}

} // namespace ui
