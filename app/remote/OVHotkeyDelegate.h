#pragma once

#include <cstdint>

// Receives the hotkeys the hotkey handler recognises, on the main thread.
class OVHotkeyDelegate {
public:
    virtual ~OVHotkeyDelegate() = default;
    // The hotkey's position in the hotkey list (0 to 7 for the shipped list); an auto-repeat of a held hotkey comes
    // as its position + 0x80, and a hot key that no longer stands for a usable entry as −1.
    virtual void handleAction(int64_t action) = 0;
};
