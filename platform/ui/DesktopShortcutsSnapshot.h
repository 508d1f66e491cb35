#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// One shortcut the desktop itself uses.
struct DesktopShortcut {
    // Where it comes from: "<schema>/<key>" for GNOME, "<group>/<action>" for KDE, the file's "Id" otherwise.
    std::string id;
    // Virtual key code (KeyCodes).
    uint16_t keyCode = 0;
    // Shift 0x20000, Control 0x40000, Option 0x80000 and Command 0x100000, nothing else.
    uint32_t modifiers = 0;
    // A screenshot or screen-recording shortcut.
    bool isCapture = false;

    bool operator==(const DesktopShortcut&) const = default;
};

// The desktop's shortcuts at one moment. Never changed once made, so it may be kept and read on any thread.
class DesktopShortcutsSnapshot {
public:
    DesktopShortcutsSnapshot() = default;
    explicit DesktopShortcutsSnapshot(std::vector<DesktopShortcut> shortcuts);

    const std::vector<DesktopShortcut>& shortcuts() const { return shortcuts_; }
    bool isEmpty() const { return shortcuts_.empty(); }
    // True when some shortcut uses exactly this key and modifier mask.
    bool contains(uint16_t keyCode, uint32_t modifiers) const;
    // True when some capture shortcut uses exactly this key and modifier mask.
    bool containsCapture(uint16_t keyCode, uint32_t modifiers) const;
    bool hasCaptures() const { return !captureCombinations_.empty(); }

private:
    std::vector<DesktopShortcut> shortcuts_;
    // Sorted key code << 32 | modifiers, for lookups by combination.
    std::vector<uint64_t> combinations_;
    std::vector<uint64_t> captureCombinations_;
};

} // namespace ui
