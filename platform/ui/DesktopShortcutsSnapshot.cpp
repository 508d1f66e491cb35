/*
 * Keeps the shortcuts with two sorted lists of packed combinations, one for all of them and one
 * for captures, built once in the constructor so that each lookup is a binary search.
 */
#include "platform/ui/DesktopShortcutsSnapshot.h"

#include <algorithm>

namespace ui {
namespace {

// The key is widened before the shift, which would overflow an int: key 3 with 0x100000 gives
// 0x300100000.
uint64_t combination(uint16_t keyCode, uint32_t modifiers) {
    return uint64_t{keyCode} << 32 | modifiers;
}

// Sorting comes first because unique drops only neighbouring repeats.
void sortUnique(std::vector<uint64_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

} // namespace

DesktopShortcutsSnapshot::DesktopShortcutsSnapshot(std::vector<DesktopShortcut> shortcuts)
    : shortcuts_(std::move(shortcuts)) {
    for (const DesktopShortcut& shortcut : shortcuts_) {
        combinations_.push_back(combination(shortcut.keyCode, shortcut.modifiers));
        if (shortcut.isCapture) {
            captureCombinations_.push_back(combination(shortcut.keyCode, shortcut.modifiers));
        }
    }
    sortUnique(combinations_);
    sortUnique(captureCombinations_);
}

bool DesktopShortcutsSnapshot::contains(uint16_t keyCode, uint32_t modifiers) const {
    return std::binary_search(combinations_.begin(), combinations_.end(), combination(keyCode, modifiers));
}

bool DesktopShortcutsSnapshot::containsCapture(uint16_t keyCode, uint32_t modifiers) const {
    return std::binary_search(captureCombinations_.begin(), captureCombinations_.end(),
                              combination(keyCode, modifiers));
}

} // namespace ui
