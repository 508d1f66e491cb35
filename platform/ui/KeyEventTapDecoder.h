#pragma once

#include "platform/ui/KeyEventTap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Turns the display's key presses into the tap's events: X key codes into the platform's, the modifier state into
// its flags, the key's characters from the server's keyboard mapping, and the server's auto-repeat into repeats.
// Holds no connection, so it is fed the server's answers and tested and measured without a display. One thread.
class KeyEventTapDecoder {
public:
    // The server's keyboard mapping: `perKeycode` keysyms for each key code from `firstKeycode` on.
    void setKeyboardMapping(uint8_t firstKeycode, uint8_t perKeycode, const std::vector<uint32_t>& keysyms);
    // The server's modifier mapping: `perModifier` key codes for each of the eight modifiers, Shift first, 0 unused.
    // Read after the keyboard mapping, which says which key is Num Lock.
    void setModifierMapping(uint8_t perModifier, const std::vector<uint8_t>& keycodes);

    // The modifier the Num Lock key sets, 0 when none does.
    uint16_t numLockMask() const { return numLockMask_; }
    // The X modifiers a grab for the combination asks for: a modifier key's own modifier is not down yet when the
    // server matches its press.
    uint16_t grabModifiers(const KeyEventTap::Combination& combination) const;

    // A press: X key code, the modifier state before it, server time. Empty for keys the platform has no code for.
    std::optional<KeyEventTap::TapEvent> press(uint8_t keycode, uint16_t state, uint32_t time);
    // A release the tap saw: a press of the same key at the same server time is the server's auto-repeat.
    void release(uint8_t keycode, uint32_t time);
    // The press went on to the focused program, which sees its release instead of the tap.
    void passed(uint8_t keycode);

private:
    struct Key {
        uint32_t plain = 0;
        uint32_t shifted = 0;
        std::string plainText;
        std::string shiftedText;
        uint16_t modifier = 0;
        bool held = false;
        bool released = false;
        uint32_t releaseTime = 0;
    };

    std::array<Key, 256> keys_{};
    uint16_t numLockMask_ = 0;
};

} // namespace ui
