/*
 * Translates keys between USB HID usages, Linux input codes and the platform's virtual key codes,
 * and gives the text that goes with a key. The four translations scan one constant table from the
 * top and differ only in the column they match and the column they return, so a new key needs one
 * row and no other change there. The text functions don't use the table: they switch on the
 * virtual code or work on the key's own character. Nothing here keeps state between calls.
 */
#include "platform/ui/KeyCodes.h"

#include "platform/ui/Event.h"

#include <linux/input-event-codes.h>

#include <array>

namespace ui {
namespace {

// Encodes one code point as UTF-8 in one, two or three bytes. There is no four-byte form, so the
// argument must stay below 0x10000; the values passed in this file end at 0xF746.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // For 0xF700 the top four bits are 0xF, giving 0xEF; the middle six are 0x1C, giving 0x9C;
        // the low six are 0, giving 0x80.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// One row per physical key: its HID usage, its Linux input code and its virtual key code. Where two usages share a
// key code (backslash and the non-US hash key), the first row is the one the reverse lookups answer.
struct KeyRow {
    int usage;
    int evdev;
    uint16_t code;
};

// Row order matters only where a value occurs twice, as KEY_BACKSLASH and kBackslash do. A key
// left out, such as kFunction, is unknown to every lookup. The evdev column has to be listed
// rather than computed, because it doesn't run in step with the usages: F10 and F11 are usages 67
// and 68 but evdev 68 and 87.
constexpr KeyRow kKeyTable[] = {
    {4, KEY_A, KeyCodes::kA},
    {5, KEY_B, KeyCodes::kB},
    {6, KEY_C, KeyCodes::kC},
    {7, KEY_D, KeyCodes::kD},
    {8, KEY_E, KeyCodes::kE},
    {9, KEY_F, KeyCodes::kF},
    {10, KEY_G, KeyCodes::kG},
    {11, KEY_H, KeyCodes::kH},
    {12, KEY_I, KeyCodes::kI},
    {13, KEY_J, KeyCodes::kJ},
    {14, KEY_K, KeyCodes::kK},
    {15, KEY_L, KeyCodes::kL},
    {16, KEY_M, KeyCodes::kM},
    {17, KEY_N, KeyCodes::kN},
    {18, KEY_O, KeyCodes::kO},
    {19, KEY_P, KeyCodes::kP},
    {20, KEY_Q, KeyCodes::kQ},
    {21, KEY_R, KeyCodes::kR},
    {22, KEY_S, KeyCodes::kS},
    {23, KEY_T, KeyCodes::kT},
    {24, KEY_U, KeyCodes::kU},
    {25, KEY_V, KeyCodes::kV},
    {26, KEY_W, KeyCodes::kW},
    {27, KEY_X, KeyCodes::kX},
    {28, KEY_Y, KeyCodes::kY},
    {29, KEY_Z, KeyCodes::kZ},
    {30, KEY_1, KeyCodes::k1},
    {31, KEY_2, KeyCodes::k2},
    {32, KEY_3, KeyCodes::k3},
    {33, KEY_4, KeyCodes::k4},
    {34, KEY_5, KeyCodes::k5},
    {35, KEY_6, KeyCodes::k6},
    {36, KEY_7, KeyCodes::k7},
    {37, KEY_8, KeyCodes::k8},
    {38, KEY_9, KeyCodes::k9},
    {39, KEY_0, KeyCodes::k0},
    {40, KEY_ENTER, KeyCodes::kReturn},
    {41, KEY_ESC, KeyCodes::kEscape},
    {42, KEY_BACKSPACE, KeyCodes::kDelete},
    {43, KEY_TAB, KeyCodes::kTab},
    {44, KEY_SPACE, KeyCodes::kSpace},
    {45, KEY_MINUS, KeyCodes::kMinus},
    {46, KEY_EQUAL, KeyCodes::kEqual},
    {47, KEY_LEFTBRACE, KeyCodes::kLeftBracket},
    {48, KEY_RIGHTBRACE, KeyCodes::kRightBracket},
    {49, KEY_BACKSLASH, KeyCodes::kBackslash},
    {50, KEY_BACKSLASH, KeyCodes::kBackslash /* non-US # */},
    {51, KEY_SEMICOLON, KeyCodes::kSemicolon},
    {52, KEY_APOSTROPHE, KeyCodes::kQuote},
    {53, KEY_GRAVE, KeyCodes::kGrave},
    {54, KEY_COMMA, KeyCodes::kComma},
    {55, KEY_DOT, KeyCodes::kPeriod},
    {56, KEY_SLASH, KeyCodes::kSlash},
    {57, KEY_CAPSLOCK, KeyCodes::kCapsLock},
    {58, KEY_F1, KeyCodes::kF1},
    {59, KEY_F2, KeyCodes::kF2},
    {60, KEY_F3, KeyCodes::kF3},
    {61, KEY_F4, KeyCodes::kF4},
    {62, KEY_F5, KeyCodes::kF5},
    {63, KEY_F6, KeyCodes::kF6},
    {64, KEY_F7, KeyCodes::kF7},
    {65, KEY_F8, KeyCodes::kF8},
    {66, KEY_F9, KeyCodes::kF9},
    {67, KEY_F10, KeyCodes::kF10},
    {68, KEY_F11, KeyCodes::kF11},
    {69, KEY_F12, KeyCodes::kF12},
    {73, KEY_INSERT, KeyCodes::kHelp},
    {74, KEY_HOME, KeyCodes::kHome},
    {75, KEY_PAGEUP, KeyCodes::kPageUp},
    {76, KEY_DELETE, KeyCodes::kForwardDelete},
    {77, KEY_END, KeyCodes::kEnd},
    {78, KEY_PAGEDOWN, KeyCodes::kPageDown},
    {79, KEY_RIGHT, KeyCodes::kRightArrow},
    {80, KEY_LEFT, KeyCodes::kLeftArrow},
    {81, KEY_DOWN, KeyCodes::kDownArrow},
    {82, KEY_UP, KeyCodes::kUpArrow},
    // The platform's keyboards have a keypad clear key where PC keyboards have Num Lock.
    {83, KEY_NUMLOCK, KeyCodes::kKeypadClear},
    {84, KEY_KPSLASH, KeyCodes::kKeypadDivide},
    {85, KEY_KPASTERISK, KeyCodes::kKeypadMultiply},
    {86, KEY_KPMINUS, KeyCodes::kKeypadMinus},
    {87, KEY_KPPLUS, KeyCodes::kKeypadPlus},
    {88, KEY_KPENTER, KeyCodes::kKeypadEnter},
    {89, KEY_KP1, KeyCodes::kKeypad1},
    {90, KEY_KP2, KeyCodes::kKeypad2},
    {91, KEY_KP3, KeyCodes::kKeypad3},
    {92, KEY_KP4, KeyCodes::kKeypad4},
    {93, KEY_KP5, KeyCodes::kKeypad5},
    {94, KEY_KP6, KeyCodes::kKeypad6},
    {95, KEY_KP7, KeyCodes::kKeypad7},
    {96, KEY_KP8, KeyCodes::kKeypad8},
    {97, KEY_KP9, KeyCodes::kKeypad9},
    {98, KEY_KP0, KeyCodes::kKeypad0},
    {99, KEY_KPDOT, KeyCodes::kKeypadDecimal},
    {100, KEY_102ND, KeyCodes::kISOSection},
    {103, KEY_KPEQUAL, KeyCodes::kKeypadEquals},
    {104, KEY_F13, KeyCodes::kF13},
    {105, KEY_F14, KeyCodes::kF14},
    {106, KEY_F15, KeyCodes::kF15},
    {107, KEY_F16, KeyCodes::kF16},
    {108, KEY_F17, KeyCodes::kF17},
    {109, KEY_F18, KeyCodes::kF18},
    {110, KEY_F19, KeyCodes::kF19},
    {111, KEY_F20, KeyCodes::kF20},
    {127, KEY_MUTE, KeyCodes::kMute},
    {128, KEY_VOLUMEUP, KeyCodes::kVolumeUp},
    {129, KEY_VOLUMEDOWN, KeyCodes::kVolumeDown},
    {224, KEY_LEFTCTRL, KeyCodes::kControl},
    {225, KEY_LEFTSHIFT, KeyCodes::kShift},
    {226, KEY_LEFTALT, KeyCodes::kOption},
    {227, KEY_LEFTMETA, KeyCodes::kCommand},
    {228, KEY_RIGHTCTRL, KeyCodes::kRightControl},
    {229, KEY_RIGHTSHIFT, KeyCodes::kRightShift},
    {230, KEY_RIGHTALT, KeyCodes::kRightOption},
    {231, KEY_RIGHTMETA, KeyCodes::kRightCommand},
};

} // namespace

// Both backslash usages, 49 and 50, give kBackslash, so this direction can map two keys to one
// code.
uint16_t KeyCodes::fromHidUsage(int usage) {
    for (const KeyRow& row : kKeyTable) {
        if (row.usage == usage) {
            return row.code;
        }
    }
    // Zero can't serve as the failure value here, because it is the code of the A key.
    return kUnknown;
}

// Not a full inverse of fromHidUsage: usage 50 becomes kBackslash, which comes back as 49, the
// first matching row. Codes without a row, kUnknown among them, give -1.
int KeyCodes::toHidUsage(uint16_t keyCode) {
    for (const KeyRow& row : kKeyTable) {
        if (row.code == keyCode) {
            return row.usage;
        }
    }
    return -1;
}

int KeyCodes::toEvdev(uint16_t keyCode) {
    for (const KeyRow& row : kKeyTable) {
        if (row.code == keyCode) {
            return row.evdev;
        }
    }
    return -1;
}

// Expects the bare evdev code, so a caller holding an X keycode subtracts 8 first: X keycode 38 is
// evdev 30, the A key. Negative numbers and 0 match no row and give kUnknown.
uint16_t KeyCodes::fromEvdev(int evdev) {
    for (const KeyRow& row : kKeyTable) {
        if (row.evdev == evdev) {
            return row.code;
        }
    }
    return kUnknown;
}

// Return, Tab, Delete and Escape give ASCII control characters; arrows, navigation and function
// keys give private-use code points from U+F700 up, which come out as three UTF-8 bytes. An empty
// result tells callers that the key has no special text.
std::string KeyCodes::specialCharacters(uint16_t keyCode) {
    switch (keyCode) {
    case kReturn:
    case kKeypadEnter:
        return "\r";
    case kTab:
        return "\t";
    // kDelete is the backspace key and gives 0x7F; the separate forward delete key gives U+F728
    // below.
    case kDelete:
        return utf8(0x7F);
    case kEscape:
        return utf8(0x1B);
    case kUpArrow:
        return utf8(0xF700);
    case kDownArrow:
        return utf8(0xF701);
    case kLeftArrow:
        return utf8(0xF702);
    case kRightArrow:
        return utf8(0xF703);
    case kForwardDelete:
        return utf8(0xF728);
    case kHome:
        return utf8(0xF729);
    case kEnd:
        return utf8(0xF72B);
    case kPageUp:
        return utf8(0xF72C);
    case kPageDown:
        return utf8(0xF72D);
    case kHelp:
        return utf8(0xF746);
    default:
        break;
    }
    constexpr std::array<uint16_t, 12> functionKeys = {kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12};
    // The virtual codes of F1 to F12 are not consecutive (0x7A, 0x78, 0x63 and so on) but their
    // characters are, so the position in the array supplies the offset: F3 is at index 2 and gives
    // 0xF706. Reordering the array would change the characters.
    for (size_t i = 0; i < functionKeys.size(); ++i) {
        if (functionKeys[i] == keyCode) {
            return utf8(static_cast<char32_t>(0xF704 + i));
        }
    }
    return {};
}

// The codes are listed one by one because other keys sit between them: 0x48 to 0x4A are the volume
// and mute keys, 0x4F and 0x50 are F18 and F19, and 0x5A, between keypad 7 and 8, is F20. A range
// test would take those for keypad keys.
bool KeyCodes::isKeypad(uint16_t keyCode) {
    switch (keyCode) {
    case 0x41:
    case 0x43:
    case 0x45:
    case 0x47:
    case 0x4B:
    case 0x4C:
    case 0x4E:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x5B:
    case 0x5C:
        return true;
    default:
        return false;
    }
}

std::string KeyCodes::shortcutCharacters(const std::string& keyCharacter, uint64_t modifierFlags) {
    // Only a single ASCII letter is raised, and only by Shift: "z" becomes "Z", while "1" stays
    // "1". A character outside ASCII takes several bytes in UTF-8, so the size test returns it
    // unchanged instead of altering its first byte.
    if (keyCharacter.size() == 1 && (modifierFlags & Event::kShiftFlag) && keyCharacter[0] >= 'a' &&
        keyCharacter[0] <= 'z') {
        return std::string(1, static_cast<char>(keyCharacter[0] - 'a' + 'A'));
    }
    return keyCharacter;
}

} // namespace ui
