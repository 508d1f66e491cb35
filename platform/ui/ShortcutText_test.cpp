/*
 * Checks whole strings with combinations anywhere in them, and flags joined with a key. The table
 * covers symbols in different orders, control and command merging into one Ctrl, text without
 * symbols, several combinations in one string and a symbol with no key after it. A failing case
 * prints its stored form.
 */
#include "platform/ui/ShortcutText.h"

#include "platform/ui/Event.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(ShortcutText, SpellsOutStoredCombinationsWhereverTheyStand) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"⌃⌥O", "Ctrl+Alt+O"},
        {"⌃⌥Space", "Ctrl+Alt+Space"},
        {"⌃⌥↑", "Ctrl+Alt+↑"},
        {"⇧⌘Z", "Ctrl+Shift+Z"},
        {"⌘,", "Ctrl+,"},
        {"⌃⌘K", "Ctrl+K"},
        {"F5", "F5"},
        {"---", "---"},
        {"", ""},
        {"⌥⌃⇧⌘X", "Ctrl+Alt+Shift+X"},
        {"Turn it on or off: ⌃⌥E", "Turn it on or off: Ctrl+Alt+E"},
        {"Raise: ⌘↑\nLower: ⌘↓", "Raise: Ctrl+↑\nLower: Ctrl+↓"},
        {"⌃⌥Space / ⌃⌥B", "Ctrl+Alt+Space / Ctrl+Alt+B"},
        {"Café ⌥", "Café Alt+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortcutText::spelledOut(c.stored), c.shown) << c.stored;
    }
}

TEST(ShortcutText, WritesModifierBitsInTheDesktopsOrder) {
    // The flags are named out of order to show that the output order is fixed.
    EXPECT_EQ(ShortcutText::forModifiers(Event::kShiftFlag | Event::kCommandFlag | Event::kOptionFlag, "Q"),
              "Ctrl+Alt+Shift+Q");
    EXPECT_EQ(ShortcutText::forModifiers(0, "Q"), "Q");
}

} // namespace
} // namespace ui
