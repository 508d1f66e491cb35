#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVHotKeyActionHandler;

namespace fnd {
class Bundle;
class UserDefaults;
} // namespace fnd
namespace ui {
class DesktopShortcutsSnapshot;
}

// The product's eight global hotkeys. Each entry of a hotkey list binds a combination to the hotkey action of its
// position (0 show the window, 1 and 2 boost up and down, 3 volume boost, 4 equalizer, 5 next preset, 6 3D surround,
// 7 on/off) and carries "Key" (virtual key code, −1 for none), "Modifier" (Shift 0x20000, Control 0x40000, Option
// 0x80000, Command 0x100000), the "ShortCutString" shown for it ("---" for none) and a "Tag" naming the entry. The
// default list comes from the bundle's "DefaultHotKeyValues" list, read afresh at every request; panels read its
// shortcut strings by position for their tool tips. The user's list, the hotkeys switch and the any-key switch live
// in the user defaults.
//
// Reading the default list and the lookups may happen on any thread once the desktop's shortcuts have been made on
// the main thread; the user's list and the switches are read and written on the main thread, and every change is
// published to the hotkey handler's snapshot.
class OVHotKeysDefaults {
public:
    static constexpr const char* kDefaultListResource = "DefaultHotKeyValues";
    static constexpr const char* kHotKeyListKey = "HotKeyList";
    static constexpr const char* kHotKeyVersionKey = "HotKeyVersion";
    static constexpr const char* kKeyKey = "Key";
    static constexpr const char* kModifierKey = "Modifier";
    static constexpr const char* kShortCutStringKey = "ShortCutString";
    static constexpr const char* kTagKey = "Tag";
    // User defaults.
    static constexpr const char* kHotKeysListValuesKey = "HotKeysListValues";
    static constexpr const char* kHotkeysStateKey = "HotkeysState";
    static constexpr const char* kOverrideHotKeyKey = "OverrideHotKey";
    // Shown for an entry without a usable combination.
    static constexpr const char* kNoShortCutString = "---";
    // Hotkey positions, which are also the feedback's action types.
    enum EHotKeyAction : int64_t {
        EHotKeyActionOpenWindow = 0,
        EHotKeyActionBoostLevelUp = 1,
        EHotKeyActionBoostLevelDown = 2,
        EHotKeyActionVolumeBoostState = 3,
        EHotKeyActionEqualizerState = 4,
        EHotKeyActionEqualizerPreset = 5,
        EHotKeyAction3DState = 6,
        EHotKeyActionPowerState = 7,
    };
    static constexpr size_t kHotKeyCount = 8;

    // The one instance of the process.
    static OVHotKeysDefaults* sharedHotkeyDefaults();

    // What carries the hotkeys out: the router's launch step begins hotkey handling through it.
    OVHotKeyActionHandler& hotkeyActionHandler() const;

    // The English name of the hotkey action at a position ("Show Orvo Window" … "Orvo On/Off"), the settings
    // panel's row label and what the desktop may show for a registered hot key; empty past the eight.
    static std::string actionName(size_t position);

    // {"HotKeyList": entries with an integer "Key" and "Modifier", the "ShortCutString" and the "Tag", in the file's
    // order; "HotKeyVersion": the file's}. A default that one of the desktop's capture shortcuts uses becomes
    // {"---", −1, 0, its tag}. A missing or unreadable file gives an empty list.
    fnd::Value fillDefaultHotKeysAndReturnDictionary() const;
    fnd::Value defaultHotKeysList() const { return fillDefaultHotKeysAndReturnDictionary(); }
    // The shortcut shown for the default hotkey at a position; none when the list is shorter or the entry shows none.
    std::optional<std::string> shortCutStringAtIndex(size_t position) const;

    // The user's list ("HotKeysListValues", the default list stored on first read), brought up to date with the
    // default list and stored again only when that changed it.
    fnd::Value hotKeysList() const;
    // Stores the user's list and publishes it to the hotkey handler.
    void setHotKeysList(const fnd::Value& list) const;

    // Of the stored entries (as stored, without bringing them up to date): the tags, in list order; the tag of the
    // first entry showing a string (−1 when none); the index of the first entry with a tag (−1 when none).
    std::vector<int64_t> getIdentifiers() const;
    int64_t checkHotKeyExists(const std::string& shortCutString) const;
    int64_t getUserDefaultHotkeyIndex(int64_t tag) const;
    // The first entry of the default list with the tag.
    std::optional<fnd::Value> getDefaultHotkey(int64_t tag) const;

    // "HotkeysState": 1 on (the default), 0 off.
    int64_t hotkeyState() const;
    void setHotKeysState(int64_t state) const;
    // "OverrideHotKey": 1 any-key mode, 0 (the default) registration.
    int64_t useAcessibilityForHotKey() const;
    void setUseAcessibilityForHotKey(int64_t value) const;
    // The hotkey handler's cached input trust.
    bool isAuthenticated() const;

    // The stored value for a key; when absent, the default after storing it.
    fnd::Value valueForKey(const std::string& key, const fnd::Value& defaultValue) const;
    int64_t integerValueForKey(const std::string& key, int64_t defaultValue) const;

    // The default list from a given bundle's file against given desktop shortcuts (tests, tools).
    static fnd::Value defaultHotKeysListFrom(const fnd::Bundle& bundle, const ui::DesktopShortcutsSnapshot& shortcuts);
    // The default list from a given bundle's file as the file has it.
    static fnd::Value defaultHotKeysListFrom(const fnd::Bundle& bundle);
    // A stored list brought up to date with a default list: a stored list as long as the default one stays as it
    // is; otherwise default tags it lacks are appended (a stored entry showing the appended entry's string first
    // goes back to its own default), and a list without tags becomes the default one. An entry without a string gets
    // its tag's default in every case, and the version is the default's.
    static fnd::Value mergedList(const fnd::Value& stored, const fnd::Value& defaults);
    // An entry's "Key" or "Modifier", stored as a number or as decimal text; none otherwise.
    static std::optional<int64_t> integerValue(const fnd::Value& value);

    // The defaults the user's values are kept in: the standard ones unless a test installed others (nullptr: back
    // to the standard ones).
    static void setUserDefaults(std::shared_ptr<fnd::UserDefaults> defaults);

private:
    OVHotKeysDefaults() = default;
    static std::shared_ptr<fnd::UserDefaults> userDefaults();
    const fnd::Array& storedEntries(fnd::Value& holder) const;
};
