/*
 * Keeps a table of 256 keys, indexed by X key code, and turns raw presses into tap events with it.
 * The keyboard mapping fills a key's two symbols and texts; the modifier mapping then fills its
 * modifier bits and finds Num Lock by the symbol stored before, so the two are set in that order.
 * A press reads the table and marks the key held, while a release or a passed press changes that
 * mark, which is how the next press is told as new or as a repeat.
 */
#include "platform/ui/KeyEventTapDecoder.h"

#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

namespace ui {
namespace {

// An X server's key codes are the kernel's input codes moved up by 8.
constexpr int kEvdevOffset = 8;
constexpr uint32_t kNoSymbol = 0;
constexpr uint16_t kXLock = DesktopModifiers::kXLock;
constexpr uint16_t kXShift = DesktopModifiers::kXShift;

bool isKeypadKeysym(uint32_t keysym) {
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

std::string text(uint32_t keysym) {
    char buffer[8] = {};
    const int size = keysym == kNoSymbol ? 0 : xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
    // The size counts the terminating zero; control characters (Escape, BackSpace) are not the key's text here.
    if (size <= 1 || static_cast<unsigned char>(buffer[0]) < 0x20 || buffer[0] == 0x7f) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(size - 1));
}

bool isModifierKey(uint16_t keyCode) {
    switch (keyCode) {
    case KeyCodes::kShift:
    case KeyCodes::kRightShift:
    case KeyCodes::kControl:
    case KeyCodes::kRightControl:
    case KeyCodes::kOption:
    case KeyCodes::kRightOption:
    case KeyCodes::kCommand:
    case KeyCodes::kRightCommand:
    case KeyCodes::kCapsLock:
    case KeyCodes::kFunction:
        return true;
    default:
        return false;
    }
}

} // namespace

void KeyEventTapDecoder::setKeyboardMapping(uint8_t firstKeycode, uint8_t perKeycode,
                                            const std::vector<uint32_t>& keysyms) {
    // The new mapping may cover fewer keys than the last, so old symbols go first. Modifier bits
    // and held marks stay.
    for (Key& key : keys_) {
        key.plain = key.shifted = kNoSymbol;
        key.plainText.clear();
        key.shiftedText.clear();
    }
    if (perKeycode == 0) {
        return;
    }
    // One row of symbols belongs to one key code: with 2 per code from code 8 on, symbol 74 starts
    // row 37, which is key code 45. The second bound keeps a long list inside the table.
    for (size_t row = 0; row * perKeycode < keysyms.size() && firstKeycode + row < keys_.size(); ++row) {
        Key& key = keys_[firstKeycode + row];
        const uint32_t* syms = &keysyms[row * perKeycode];
        // The last row may be cut short when the list is not a multiple of the row length.
        const size_t count = std::min<size_t>(perKeycode, keysyms.size() - row * perKeycode);
        key.plain = syms[0];
        key.shifted = count > 1 ? syms[1] : kNoSymbol;
        // The core protocol's rule: a lone letter stands for its lower and upper case.
        if (key.shifted == kNoSymbol) {
            // A lone k becomes k and K; a symbol without case comes back unchanged and fills both
            // levels.
            key.shifted = xkb_keysym_to_upper(key.plain);
            key.plain = xkb_keysym_to_lower(key.plain);
        }
        key.plainText = text(key.plain);
        key.shiftedText = text(key.shifted);
    }
}

void KeyEventTapDecoder::setModifierMapping(uint8_t perModifier, const std::vector<uint8_t>& keycodes) {
    numLockMask_ = 0;
    for (Key& key : keys_) {
        key.modifier = 0;
    }
    for (size_t i = 0; i < keycodes.size() && perModifier > 0; ++i) {
        // With 2 codes per modifier, index 5 is modifier 2, so its mask is 1 << 2 = 0x04, Control.
        const size_t modifier = i / perModifier;
        const uint8_t keycode = keycodes[i];
        if (keycode == 0 || modifier >= 8) {
            continue;
        }
        const auto mask = static_cast<uint16_t>(1u << modifier);
        keys_[keycode].modifier |= mask;
        if (keys_[keycode].plain == XKB_KEY_Num_Lock) {
            numLockMask_ = mask;
        }
    }
}

uint16_t KeyEventTapDecoder::grabModifiers(const KeyEventTap::Combination& combination) const {
    auto modifiers = DesktopModifiers::toX(static_cast<uint32_t>(combination.flags));
    const int evdev = KeyCodes::toEvdev(combination.keyCode);
    if (evdev >= 0 && evdev + kEvdevOffset < static_cast<int>(keys_.size())) {
        modifiers &= static_cast<uint16_t>(~keys_[evdev + kEvdevOffset].modifier);
    }
    return modifiers;
}

std::optional<KeyEventTap::TapEvent> KeyEventTapDecoder::press(uint8_t keycode, uint16_t state, uint32_t time) {
    Key& key = keys_[keycode];
    // Still held means no release came between; a release stamped with this very time is the first
    // half of an auto-repeat pair.
    const bool repeat = key.held || (key.released && key.releaseTime == time);
    key.held = true;
    key.released = false;
    const uint16_t keyCode = keycode >= kEvdevOffset ? KeyCodes::fromEvdev(keycode - kEvdevOffset) : KeyCodes::kUnknown;
    if (keyCode == KeyCodes::kUnknown) {
        return std::nullopt;
    }
    KeyEventTap::TapEvent event;
    event.keyCode = keyCode;
    event.isRepeat = repeat;
    if (isModifierKey(keyCode)) {
        event.type = KeyEventTap::TapEvent::kFlagsChanged;
        // The state is the one before the press; the event tells the one after it.
        state |= key.modifier;
    }
    event.flags = DesktopModifiers::fromX(state) & DesktopModifiers::kMask;
    std::string special = KeyCodes::specialCharacters(keyCode);
    if (!special.empty()) {
        event.characters = std::move(special);
    } else {
        bool shifted = (state & kXShift) != 0;
        // On the keypad Num Lock picks the second level and Shift turns it back, so both together
        // give the first. Caps Lock is looked at otherwise, and only changes keys whose symbol has
        // an upper case.
        if (numLockMask_ != 0 && (state & numLockMask_) && isKeypadKeysym(key.shifted)) {
            shifted = !shifted;
        } else if ((state & kXLock) && xkb_keysym_to_upper(key.plain) != key.plain) {
            shifted = !shifted;
        }
        event.characters = shifted ? key.shiftedText : key.plainText;
    }
    return event;
}

void KeyEventTapDecoder::release(uint8_t keycode, uint32_t time) {
    Key& key = keys_[keycode];
    key.held = false;
    key.released = true;
    key.releaseTime = time;
}

void KeyEventTapDecoder::passed(uint8_t keycode) {
    // The press already cleared the released mark, so with held cleared too the next press counts
    // as new whatever its time.
    keys_[keycode].held = false;
}

} // namespace ui
