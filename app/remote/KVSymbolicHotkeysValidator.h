#pragma once

#include "platform/ui/DesktopShortcutsSnapshot.h"

#include <cstdint>
#include <functional>
#include <memory>

// Checks hotkey combinations against the desktop's own keyboard shortcuts. The screenshot and screen-recording
// shortcuts take a default hotkey out of the default list; every desktop shortcut keeps a hotkey from being
// registered. Class operations only; the shortcuts come from `ui::DesktopShortcuts`, which reads its sources once
// and again only when they change, so a check costs no file access.
class KVSymbolicHotkeysValidator {
public:
    using Source = std::function<std::shared_ptr<const ui::DesktopShortcutsSnapshot>()>;

    // The desktop's shortcuts now: the session's `ui::DesktopShortcuts`, or what the installed source answers. The
    // session's are made on the main thread's first call; other threads see none until then. Never null.
    static std::shared_ptr<const ui::DesktopShortcutsSnapshot> currentShortcuts();
    // Replaces where the shortcuts come from (tests, tools); an empty function restores the session's.
    static void setSource(Source source);

    // Whether the desktop has any capture shortcut.
    static bool doesSymbolicHotkeyPlistContainEntriesForCapture(const ui::DesktopShortcutsSnapshot& shortcuts);
    // Whether a capture shortcut uses exactly this key and modifier mask.
    static bool checkIfSymbolicHotkeyPlistContainsEntryForKeycode(int64_t keyCode, int64_t modifier,
                                                                  const ui::DesktopShortcutsSnapshot& shortcuts);
    // Whether any desktop shortcut, capture or not, uses exactly this key and modifier mask.
    static bool iterateThroughSymbolicHotkeysPilstForKeycode(int64_t keyCode, int64_t modifier,
                                                             const ui::DesktopShortcutsSnapshot& shortcuts);
    // The same against currentShortcuts().
    static bool checkIfSymbolicHotkeyPlistContainsEntryForKeycode(int64_t keyCode, int64_t modifier);
    static bool iterateThroughSymbolicHotkeysPilstForKeycode(int64_t keyCode, int64_t modifier);
};
