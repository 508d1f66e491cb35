/*
 * Parses the two desktops' shortcut texts into a key code and modifier flags. parseGnome() and
 * parseKde() both peel modifiers off the front, gather their flags through modifierFlag(), and
 * look up what remains in the keymap. combination() then joins the key with the flags and adds
 * Shift where the layout needs it. An unknown modifier or key at any step makes the whole text
 * read as nothing. The functions keep no state, and the string views they pass around point into
 * the caller's text.
 */
#include "platform/ui/DesktopShortcutsAccelerators.h"

#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/DesktopShortcutsKeymap.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cctype>
#include <string>

namespace ui {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters: std::tolower is undefined for negative values, which bytes of UTF-8
        // text can be where char is signed. Only single bytes are folded, so this suits ASCII
        // names.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Modifier names of the two desktops that DesktopModifiers does not spell itself, by the name it does.
struct Alias {
    std::string_view name;
    std::string_view canonical;
};
constexpr Alias kModifierAliases[] = {{"shft", "shift"}, {"meta", "super"}};

// 0 for a name that is no modifier of the map.
uint32_t modifierFlag(std::string_view name) {
    for (const Alias& alias : kModifierAliases) {
        if (equalsIgnoringCase(name, alias.name)) {
            return DesktopModifiers::fromAcceleratorName(alias.canonical);
        }
    }
    return DesktopModifiers::fromAcceleratorName(name);
}

// The one code point of a name made of a single UTF-8 character, else nothing.
std::optional<char32_t> singleCharacter(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0x80) {
        return std::nullopt;
    }
    if (text.size() != length) {
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Each later byte must have the form 10xxxxxx; otherwise the text is not one character.
        if ((c & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = value << 6 | (c & 0x3F);
    }
    return value;
}

std::optional<DesktopShortcutsAccelerators::Combination> combination(std::optional<DesktopShortcutsKeymap::Key> key,
                                                                     uint32_t modifiers) {
    if (!key) {
        return std::nullopt;
    }
    // The key types this symbol only with Shift held, so Shift belongs to the combination even
    // when the text does not name it: on a US layout "exclam" is the 1 key plus Shift.
    if (key->shifted) {
        modifiers |= DesktopModifiers::kShift;
    }
    return DesktopShortcutsAccelerators::Combination{key->keyCode, modifiers};
}

// KDE's key names where they differ from the keysym names.
struct KdeName {
    std::string_view name;
    uint32_t keysym;
};
// Searched in order, ignoring case, before the keysym names are tried. Names may contain spaces,
// as KDE writes them.
constexpr KdeName kKdeNames[] = {
    {"Esc", XKB_KEY_Escape},
    {"Del", XKB_KEY_Delete},
    {"Ins", XKB_KEY_Insert},
    {"PgUp", XKB_KEY_Prior},
    {"PgDown", XKB_KEY_Next},
    {"Backspace", XKB_KEY_BackSpace},
    {"Enter", XKB_KEY_KP_Enter},
    {"Space", XKB_KEY_space},
    {"Backtab", XKB_KEY_ISO_Left_Tab},
    {"SysReq", XKB_KEY_Sys_Req},
    {"ScrollLock", XKB_KEY_Scroll_Lock},
    {"CapsLock", XKB_KEY_Caps_Lock},
    {"NumLock", XKB_KEY_Num_Lock},
    {"Volume Up", XKB_KEY_XF86AudioRaiseVolume},
    {"Volume Down", XKB_KEY_XF86AudioLowerVolume},
    {"Volume Mute", XKB_KEY_XF86AudioMute},
    {"Microphone Mute", XKB_KEY_XF86AudioMicMute},
    {"Media Play", XKB_KEY_XF86AudioPlay},
    {"Toggle Media Play/Pause", XKB_KEY_XF86AudioPlay},
    {"Media Pause", XKB_KEY_XF86AudioPause},
    {"Media Stop", XKB_KEY_XF86AudioStop},
    {"Media Previous", XKB_KEY_XF86AudioPrev},
    {"Media Next", XKB_KEY_XF86AudioNext},
    {"Media Record", XKB_KEY_XF86AudioRecord},
    {"Monitor Brightness Up", XKB_KEY_XF86MonBrightnessUp},
    {"Monitor Brightness Down", XKB_KEY_XF86MonBrightnessDown},
    {"Keyboard Brightness Up", XKB_KEY_XF86KbdBrightnessUp},
    {"Keyboard Brightness Down", XKB_KEY_XF86KbdBrightnessDown},
    {"Calculator", XKB_KEY_XF86Calculator},
    {"Launch Mail", XKB_KEY_XF86Mail},
    {"Home Page", XKB_KEY_XF86HomePage},
    {"Search", XKB_KEY_XF86Search},
    {"Sleep", XKB_KEY_XF86Sleep},
    {"Power Off", XKB_KEY_XF86PowerOff},
    {"Eject", XKB_KEY_XF86Eject},
    {"Menu", XKB_KEY_Menu},
};

// Keypad keysyms of the characters KDE writes after "Num+".
uint32_t keypadKeysym(char32_t character) {
    if (character >= U'0' && character <= U'9') {
        // The keypad digits' keysyms are consecutive, so '5' becomes XKB_KEY_KP_0 + 5, which is
        // XKB_KEY_KP_5.
        return XKB_KEY_KP_0 + (character - U'0');
    }
    switch (character) {
    case U'+':
        return XKB_KEY_KP_Add;
    case U'-':
        return XKB_KEY_KP_Subtract;
    case U'*':
        return XKB_KEY_KP_Multiply;
    case U'/':
        return XKB_KEY_KP_Divide;
    case U'.':
        return XKB_KEY_KP_Decimal;
    case U',':
        return XKB_KEY_KP_Separator;
    case U'=':
        return XKB_KEY_KP_Equal;
    default:
        return XKB_KEY_NoSymbol;
    }
}

// Single characters go first, as they are looked up by what the layout types rather than by name.
// The keypad flag changes their meaning: "5" is the key in the digit row, "Num+5" the one on the
// keypad.
std::optional<DesktopShortcutsKeymap::Key> kdeKey(std::string_view name, bool keypad,
                                                  const DesktopShortcutsKeymap& keymap) {
    if (const std::optional<char32_t> character = singleCharacter(name)) {
        if (keypad) {
            const uint32_t keysym = keypadKeysym(*character);
            return keysym == XKB_KEY_NoSymbol ? std::nullopt : keymap.keyForKeysym(keysym);
        }
        return keymap.keyForCharacter(*character);
    }
    if (keypad && equalsIgnoringCase(name, "Enter")) {
        return keymap.keyForKeysym(XKB_KEY_KP_Enter);
    }
    for (const KdeName& entry : kKdeNames) {
        if (equalsIgnoringCase(name, entry.name)) {
            return keymap.keyForKeysym(entry.keysym);
        }
    }
    // The rest are keysym names ("F4", "Print", "Left", "Home").
    return keymap.keyForName(name);
}

} // namespace

std::optional<DesktopShortcutsAccelerators::Combination>
DesktopShortcutsAccelerators::parseGnome(std::string_view text, const DesktopShortcutsKeymap& keymap) {
    text = trimmed(text);
    uint32_t modifiers = 0;
    while (!text.empty() && text.front() == '<') {
        const size_t end = text.find('>');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        // In "<Alt>F4" the '>' is at 4, so the name is the 3 characters from 1, "Alt", and
        // removing 5 leaves "F4".
        const std::string_view name = text.substr(1, end - 1);
        text.remove_prefix(end + 1);
        // "<Release>" says when the shortcut fires, not which keys are held, so it adds no flag
        // and is not taken for an unknown modifier.
        if (equalsIgnoringCase(name, "release")) {
            continue;
        }
        const uint32_t flag = modifierFlag(name);
        if (flag == 0) {
            return std::nullopt;
        }
        modifiers |= flag;
    }
    // Reached with nothing left for "" and also for "<Primary>", which names modifiers but no key.
    if (text.empty() || equalsIgnoringCase(text, "disabled")) {
        return std::nullopt;
    }
    return combination(keymap.keyForName(text), modifiers);
}

std::optional<DesktopShortcutsAccelerators::Combination>
DesktopShortcutsAccelerators::parseKde(std::string_view text, const DesktopShortcutsKeymap& keymap) {
    text = trimmed(text);
    if (text.empty() || equalsIgnoringCase(text, "none")) {
        return std::nullopt;
    }
    uint32_t modifiers = 0;
    bool keypad = false;
    // Every part but the last ends in '+'; the key itself may be "+" ("Ctrl++").
    for (;;) {
        const size_t plus = text.find('+');
        // A '+' at the start or the end belongs to the key. In "Ctrl++" the first '+' is at 4 of 6
        // characters, so "Ctrl" is cut off; the remaining "+" has its plus at 0 and ends the loop
        // as the key.
        if (plus == std::string_view::npos || plus == 0 || plus + 1 == text.size()) {
            break;
        }
        const std::string_view name = text.substr(0, plus);
        // "Num" holds no modifier down; it says that the key is on the keypad.
        if (equalsIgnoringCase(name, "Num")) {
            keypad = true;
        } else {
            const uint32_t flag = modifierFlag(name);
            if (flag == 0) {
                return std::nullopt;
            }
            modifiers |= flag;
        }
        text.remove_prefix(plus + 1);
    }
    return combination(kdeKey(text, keypad, keymap), modifiers);
}

} // namespace ui
