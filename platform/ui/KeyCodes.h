#pragma once

#include <cstdint>
#include <string>

namespace ui {

// The platform's virtual key codes, which product code compares with literal numbers, and their translation from
// the USB HID usages that the window system reports for physical keys.
class KeyCodes {
public:
    static constexpr uint16_t kA = 0x00, kS = 0x01, kD = 0x02, kF = 0x03, kH = 0x04, kG = 0x05, kZ = 0x06, kX = 0x07,
                              kC = 0x08, kV = 0x09, kB = 0x0B, kQ = 0x0C, kW = 0x0D, kE = 0x0E, kR = 0x0F, kY = 0x10,
                              kT = 0x11, kO = 0x1F, kU = 0x20, kI = 0x22, kP = 0x23, kL = 0x25, kJ = 0x26, kK = 0x28,
                              kN = 0x2D, kM = 0x2E;
    static constexpr uint16_t k1 = 0x12, k2 = 0x13, k3 = 0x14, k4 = 0x15, k6 = 0x16, k5 = 0x17, k9 = 0x19, k7 = 0x1A,
                              k8 = 0x1C, k0 = 0x1D;
    static constexpr uint16_t kReturn = 36, kTab = 48, kSpace = 49, kDelete = 51, kEscape = 53;
    static constexpr uint16_t kCommand = 0x37, kShift = 0x38, kCapsLock = 0x39, kOption = 0x3A, kControl = 0x3B,
                              kRightCommand = 0x36, kRightShift = 0x3C, kRightOption = 0x3D, kRightControl = 0x3E,
                              kFunction = 0x3F;
    static constexpr uint16_t kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126;
    static constexpr uint16_t kHome = 0x73, kPageUp = 0x74, kForwardDelete = 0x75, kEnd = 0x77, kPageDown = 0x79,
                              kHelp = 0x72;
    static constexpr uint16_t kF1 = 0x7A, kF2 = 0x78, kF3 = 0x63, kF4 = 0x76, kF5 = 0x60, kF6 = 0x61, kF7 = 0x62,
                              kF8 = 0x64, kF9 = 0x65, kF10 = 0x6D, kF11 = 0x67, kF12 = 0x6F;
    static constexpr uint16_t kF13 = 0x69, kF14 = 0x6B, kF15 = 0x71, kF16 = 0x6A, kF17 = 0x40, kF18 = 0x4F, kF19 = 0x50,
                              kF20 = 0x5A;
    static constexpr uint16_t kMinus = 0x1B, kEqual = 0x18, kLeftBracket = 0x21, kRightBracket = 0x1E,
                              kBackslash = 0x2A, kSemicolon = 0x29, kQuote = 0x27, kGrave = 0x32, kComma = 0x2B,
                              kPeriod = 0x2F, kSlash = 0x2C, kISOSection = 0x0A;
    static constexpr uint16_t kKeypad0 = 0x52, kKeypad1 = 0x53, kKeypad2 = 0x54, kKeypad3 = 0x55, kKeypad4 = 0x56,
                              kKeypad5 = 0x57, kKeypad6 = 0x58, kKeypad7 = 0x59, kKeypad8 = 0x5B, kKeypad9 = 0x5C;
    static constexpr uint16_t kKeypadDecimal = 0x41, kKeypadMultiply = 0x43, kKeypadPlus = 0x45, kKeypadClear = 0x47,
                              kKeypadDivide = 0x4B, kKeypadMinus = 0x4E, kKeypadEquals = 0x51;
    static constexpr uint16_t kKeypadEnter = 0x4C, kVolumeUp = 0x48, kVolumeDown = 0x49, kMute = 0x4A;
    // Returned for keys with no counterpart.
    static constexpr uint16_t kUnknown = 0xFFFF;

    // HID usage page 7 (the keyboard page, which the window system's scancodes follow) to a virtual key code.
    static uint16_t fromHidUsage(int usage);
    // The reverse ways, from the same table: a key's HID usage and its Linux input (evdev) code, −1 when it has
    // none; and an evdev code to a virtual key code, kUnknown when none. An X server's keycode is evdev + 8.
    static int toHidUsage(uint16_t keyCode);
    static int toEvdev(uint16_t keyCode);
    static uint16_t fromEvdev(int evdev);
    // The characters the platform reports for keys that type none of their own (arrows, function keys, Return,
    // Escape…), or an empty string for ordinary keys.
    static std::string specialCharacters(uint16_t keyCode);
    // Whether the key is on the numeric keypad (events for it carry the numeric-pad flag).
    static bool isKeypad(uint16_t keyCode);
    // The characters of a Command shortcut, as the platform reports them: the key's own character, a letter
    // upper-cased with Shift ("Z" for Command-Shift-z), where charactersIgnoringModifiers stays "z".
    static std::string shortcutCharacters(const std::string& keyCharacter, uint64_t modifierFlags);
};

} // namespace ui
