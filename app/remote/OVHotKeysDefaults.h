#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <optional>
#include <string>

namespace fnd {
class Bundle;
}

// The product's eight global hotkeys as the bundle's "DefaultHotKeyValues" list gives them. The list is read afresh
// at every request, so an edited file is seen at once. Each entry's position is its hotkey action (0 show the
// window, 1 and 2 boost up and down, 3 volume boost, 4 equalizer, 5 next preset, 6 3D surround, 7 on/off); panels
// read the shortcut strings by position for their tool tips. The user's own list and the registration of the keys
// come later. Thread-safe: nothing is kept between calls.
class OVHotKeysDefaults {
public:
    static constexpr const char* kDefaultListResource = "DefaultHotKeyValues";
    static constexpr const char* kHotKeyListKey = "HotKeyList";
    static constexpr const char* kHotKeyVersionKey = "HotKeyVersion";
    static constexpr const char* kKeyKey = "Key";
    static constexpr const char* kModifierKey = "Modifier";
    static constexpr const char* kShortCutStringKey = "ShortCutString";
    static constexpr const char* kTagKey = "Tag";

    // The one instance of the process.
    static OVHotKeysDefaults* sharedHotkeyDefaults();

    // {"HotKeyList": entries with an integer "Key" and "Modifier", the "ShortCutString" and the "Tag", in the file's
    // order; "HotKeyVersion": the file's}. A missing or unreadable file gives an empty list.
    fnd::Value fillDefaultHotKeysAndReturnDictionary() const;
    fnd::Value defaultHotKeysList() const { return fillDefaultHotKeysAndReturnDictionary(); }
    // The shortcut shown for the hotkey at a position; none when the list is shorter or the entry shows none.
    std::optional<std::string> shortCutStringAtIndex(size_t position) const;

    // The same list from a given bundle's file (tests, tools).
    static fnd::Value defaultHotKeysListFrom(const fnd::Bundle& bundle);
    // An entry's "Key" or "Modifier", stored as a number or as decimal text; none otherwise.
    static std::optional<int64_t> integerValue(const fnd::Value& value);

private:
    OVHotKeysDefaults() = default;
};
