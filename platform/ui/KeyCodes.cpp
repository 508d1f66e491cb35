#include "platform/ui/KeyCodes.h"

#include "platform/ui/Event.h"

#include <array>
#include <utility>

namespace ui {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// HID usage → virtual key code, for the usages that have one.
constexpr std::pair<int, uint16_t> kUsageTable[] = {
    {4, KeyCodes::kA},
    {5, KeyCodes::kB},
    {6, KeyCodes::kC},
    {7, KeyCodes::kD},
    {8, KeyCodes::kE},
    {9, KeyCodes::kF},
    {10, KeyCodes::kG},
    {11, KeyCodes::kH},
    {12, KeyCodes::kI},
    {13, KeyCodes::kJ},
    {14, KeyCodes::kK},
    {15, KeyCodes::kL},
    {16, KeyCodes::kM},
    {17, KeyCodes::kN},
    {18, KeyCodes::kO},
    {19, KeyCodes::kP},
    {20, KeyCodes::kQ},
    {21, KeyCodes::kR},
    {22, KeyCodes::kS},
    {23, KeyCodes::kT},
    {24, KeyCodes::kU},
    {25, KeyCodes::kV},
    {26, KeyCodes::kW},
    {27, KeyCodes::kX},
    {28, KeyCodes::kY},
    {29, KeyCodes::kZ},
    {30, KeyCodes::k1},
    {31, KeyCodes::k2},
    {32, KeyCodes::k3},
    {33, KeyCodes::k4},
    {34, KeyCodes::k5},
    {35, KeyCodes::k6},
    {36, KeyCodes::k7},
    {37, KeyCodes::k8},
    {38, KeyCodes::k9},
    {39, KeyCodes::k0},
    {40, KeyCodes::kReturn},
    {41, KeyCodes::kEscape},
    {42, KeyCodes::kDelete},
    {43, KeyCodes::kTab},
    {44, KeyCodes::kSpace},
    {45, 0x1B /* minus */},
    {46, 0x18 /* equal */},
    {47, 0x21 /* [ */},
    {48, 0x1E /* ] */},
    {49, 0x2A /* \ */},
    {50, 0x2A /* non-US # */},
    {51, 0x29 /* ; */},
    {52, 0x27 /* ' */},
    {53, 0x32 /* ` */},
    {54, 0x2B /* , */},
    {55, 0x2F /* . */},
    {56, 0x2C /* / */},
    {57, KeyCodes::kCapsLock},
    {58, KeyCodes::kF1},
    {59, KeyCodes::kF2},
    {60, KeyCodes::kF3},
    {61, KeyCodes::kF4},
    {62, KeyCodes::kF5},
    {63, KeyCodes::kF6},
    {64, KeyCodes::kF7},
    {65, KeyCodes::kF8},
    {66, KeyCodes::kF9},
    {67, KeyCodes::kF10},
    {68, KeyCodes::kF11},
    {69, KeyCodes::kF12},
    {73, KeyCodes::kHelp /* Insert */},
    {74, KeyCodes::kHome},
    {75, KeyCodes::kPageUp},
    {76, KeyCodes::kForwardDelete},
    {77, KeyCodes::kEnd},
    {78, KeyCodes::kPageDown},
    {79, KeyCodes::kRightArrow},
    {80, KeyCodes::kLeftArrow},
    {81, KeyCodes::kDownArrow},
    {82, KeyCodes::kUpArrow},
    {83, 0x47 /* clear */},
    {84, 0x4B /* keypad / */},
    {85, 0x43 /* keypad * */},
    {86, 0x4E /* keypad - */},
    {87, 0x45 /* keypad + */},
    {88, KeyCodes::kKeypadEnter},
    {89, 0x53},
    {90, 0x54},
    {91, 0x55},
    {92, 0x56},
    {93, 0x57},
    {94, 0x58},
    {95, 0x59},
    {96, 0x5B},
    {97, 0x5C},
    {98, 0x52},
    {99, 0x41 /* keypad . */},
    {100, 0x0A /* ISO section */},
    {103, 0x51 /* keypad = */},
    {104, 0x69 /* F13 */},
    {105, 0x6B},
    {106, 0x71},
    {107, 0x6A},
    {108, 0x40},
    {109, 0x4F},
    {110, 0x50},
    {111, 0x5A /* F20 */},
    {127, KeyCodes::kMute},
    {128, KeyCodes::kVolumeUp},
    {129, KeyCodes::kVolumeDown},
    {224, KeyCodes::kControl},
    {225, KeyCodes::kShift},
    {226, KeyCodes::kOption},
    {227, KeyCodes::kCommand},
    {228, KeyCodes::kRightControl},
    {229, KeyCodes::kRightShift},
    {230, KeyCodes::kRightOption},
    {231, KeyCodes::kRightCommand},
};

} // namespace

uint16_t KeyCodes::fromHidUsage(int usage) {
    for (const auto& [hid, code] : kUsageTable) {
        if (hid == usage) {
            return code;
        }
    }
    return kUnknown;
}

std::string KeyCodes::specialCharacters(uint16_t keyCode) {
    switch (keyCode) {
    case kReturn:
    case kKeypadEnter:
        return "\r";
    case kTab:
        return "\t";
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
    for (size_t i = 0; i < functionKeys.size(); ++i) {
        if (functionKeys[i] == keyCode) {
            return utf8(static_cast<char32_t>(0xF704 + i));
        }
    }
    return {};
}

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
    if (keyCharacter.size() == 1 && (modifierFlags & Event::kShiftFlag) && keyCharacter[0] >= 'a' &&
        keyCharacter[0] <= 'z') {
        return std::string(1, static_cast<char>(keyCharacter[0] - 'a' + 'A'));
    }
    return keyCharacter;
}

} // namespace ui
