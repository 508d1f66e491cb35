/*
 * Builds the default hotkey list from a bundle's property list, blanks the defaults that clash
 * with the desktop's shortcuts, and reconciles the user's stored list with the result. Reading the
 * user's list runs that whole path: the defaults are loaded, the stored value is fetched or
 * registered, mergedList combines the two, and a changed result is written back. The setters write
 * first and then have the hotkey handler publish a snapshot. Tags tie a stored entry to its
 * default, while positions tie an entry to its action.
 */
#include "app/remote/OVHotKeysDefaults.h"

#include "app/remote/KVSymbolicHotkeysValidator.h"
#include "app/remote/OVHotKeyActionHandler.h"
#include "app/remote/OVHotkeyHandler.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace {

// Indexed by position, so the order must follow EHotKeyAction. Raising kHotKeyCount without adding
// a name would leave a null pointer here, which actionName cannot turn into a string.
constexpr const char* kActionNames[OVHotKeysDefaults::kHotKeyCount] = {
    "Show Orvo Window", "Boost Level Up",   "Boost Level Down",   "Orvo Volume On/Off",
    "Equalizer On/Off", "Switch EQ Preset", "3D Surround On/Off", "Orvo On/Off",
};

fnd::Value emptyList() {
    return fnd::Value{{OVHotKeysDefaults::kHotKeyListKey, fnd::Value::array()}};
}

// The tag is kept when known, so that the blanked entry can still be matched with its default.
fnd::Value noCombination(std::optional<int64_t> tag) {
    fnd::Value entry{{OVHotKeysDefaults::kShortCutStringKey, OVHotKeysDefaults::kNoShortCutString},
                     {OVHotKeysDefaults::kKeyKey, int64_t{-1}},
                     {OVHotKeysDefaults::kModifierKey, int64_t{0}}};
    if (tag) {
        entry.set(OVHotKeysDefaults::kTagKey, *tag);
    }
    return entry;
}

// The result refers into the list, which must outlive it. A missing or non-array list gives a
// shared empty array, so callers can loop without a check.
const fnd::Array& entriesOf(const fnd::Value& list) {
    static const fnd::Array none;
    const fnd::Array* entries = list[OVHotKeysDefaults::kHotKeyListKey].asArray();
    return entries ? *entries : none;
}

std::optional<int64_t> tagOf(const fnd::Value& entry) {
    return OVHotKeysDefaults::integerValue(entry[OVHotKeysDefaults::kTagKey]);
}

// The search ends at the first entry showing the string. If that entry has no tag the answer is
// −1, the same as for no match.
int64_t firstTagShowing(const fnd::Array& entries, const std::string& shortCutString) {
    for (const fnd::Value& entry : entries) {
        const std::string* shown = entry[OVHotKeysDefaults::kShortCutStringKey].asString();
        if (shown && *shown == shortCutString) {
            return tagOf(entry).value_or(-1);
        }
    }
    return -1;
}

// An untagged entry yields an empty optional, which equals no number, so even a search for −1
// skips it.
int64_t indexOfTag(const fnd::Array& entries, int64_t tag) {
    for (size_t index = 0; index < entries.size(); ++index) {
        if (tagOf(entries[index]) == tag) {
            return static_cast<int64_t>(index);
        }
    }
    return -1;
}

// The pointer refers into the array and is valid only while that array stays alive and unchanged.
const fnd::Value* entryWithTag(const fnd::Array& entries, int64_t tag) {
    const int64_t index = indexOfTag(entries, tag);
    return index < 0 ? nullptr : &entries[static_cast<size_t>(index)];
}

std::mutex& userDefaultsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Call this only with userDefaultsMutex held, since it hands out the shared pointer itself by
// reference.
std::shared_ptr<fnd::UserDefaults>& installedUserDefaults() {
    static std::shared_ptr<fnd::UserDefaults> defaults;
    return defaults;
}

} // namespace

OVHotKeysDefaults* OVHotKeysDefaults::sharedHotkeyDefaults() {
    static OVHotKeysDefaults defaults;
    return &defaults;
}

OVHotKeyActionHandler& OVHotKeysDefaults::hotkeyActionHandler() const {
    return OVHotKeyActionHandler::shared();
}

std::string OVHotKeysDefaults::actionName(size_t position) {
    return position < kHotKeyCount ? kActionNames[position] : std::string();
}

std::optional<int64_t> OVHotKeysDefaults::integerValue(const fnd::Value& value) {
    if (value.isInteger()) {
        return value.intValue();
    }
    const std::string* text = value.asString();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    int64_t number = 0;
    const char* end = text->data() + text->size();
    // The whole text must be consumed: "-1" gives −1, but "40x" stops at the x and gives none, as
    // does a number too large for 64 bits.
    const auto [rest, error] = std::from_chars(text->data(), end, number);
    return error == std::errc() && rest == end ? std::optional<int64_t>(number) : std::nullopt;
}

fnd::Value OVHotKeysDefaults::defaultHotKeysListFrom(const fnd::Bundle& bundle) {
    // A list found under "data" takes precedence over one found without it.
    std::optional<std::string> path = bundle.pathForResource(kDefaultListResource, "plist", "data");
    if (!path) {
        path = bundle.pathForResource(kDefaultListResource, "plist");
    }
    if (!path) {
        return emptyList();
    }
    const fnd::Expected<fnd::Value> file = fnd::PropertyList::readFile(*path);
    // A failed read and a root that is not a dictionary both end as a null pointer here. The
    // pointer refers into the file value, which has to stay in scope through the loop below.
    const fnd::Array* entries = file && file->isDictionary() ? (*file)[kHotKeyListKey].asArray() : nullptr;
    if (!entries) {
        return emptyList();
    }
    fnd::Array list;
    for (const fnd::Value& entry : *entries) {
        // Key and modifier become integers here, so a key written as "40" is stored as 40 and
        // later readers can use intValue directly.
        fnd::Value normalised{{kKeyKey, integerValue(entry[kKeyKey]).value_or(-1)},
                              {kModifierKey, integerValue(entry[kModifierKey]).value_or(0)},
                              {kShortCutStringKey, entry[kShortCutStringKey]},
                              {kTagKey, entry[kTagKey]}};
        list.push_back(std::move(normalised));
    }
    fnd::Value result{{kHotKeyListKey, std::move(list)}};
    if (const fnd::Value* version = file->find(kHotKeyVersionKey)) {
        result.set(kHotKeyVersionKey, *version);
    }
    return result;
}

fnd::Value OVHotKeysDefaults::defaultHotKeysListFrom(const fnd::Bundle& bundle,
                                                     const ui::DesktopShortcutsSnapshot& shortcuts) {
    fnd::Value list = defaultHotKeysListFrom(bundle);
    fnd::Array checked;
    for (const fnd::Value& entry : entriesOf(list)) {
        const int64_t key = entry[kKeyKey].intValue(-1);
        const int64_t modifier = entry[kModifierKey].intValue(0);
        if (KVSymbolicHotkeysValidator::checkIfSymbolicHotkeyPlistContainsEntryForKeycode(key, modifier, shortcuts)) {
            // The entry is replaced rather than removed because the index selects the action:
            // dropping entry 2 would shift entry 3 to another one.
            checked.push_back(noCombination(tagOf(entry)));
        } else {
            checked.push_back(entry);
        }
    }
    list.set(kHotKeyListKey, std::move(checked));
    return list;
}

fnd::Value OVHotKeysDefaults::fillDefaultHotKeysAndReturnDictionary() const {
    // The shared pointer keeps the bundle alive while its file is read; with no main bundle the
    // list is empty.
    const std::shared_ptr<const fnd::Bundle> bundle = fnd::Bundle::main();
    return bundle ? defaultHotKeysListFrom(*bundle, *KVSymbolicHotkeysValidator::currentShortcuts()) : emptyList();
}

std::optional<std::string> OVHotKeysDefaults::shortCutStringAtIndex(size_t position) const {
    const fnd::Value list = defaultHotKeysList();
    const fnd::Array& entries = entriesOf(list);
    if (position >= entries.size()) {
        return std::nullopt;
    }
    const std::string* text = entries[position][kShortCutStringKey].asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Works on a copy of the stored entries in three steps: repair those without a string, return
// early if the count matches the defaults, otherwise append what is missing. With eight defaults,
// a stored list of seven with tags 0 to 6 gains the entry tagged 7.
fnd::Value OVHotKeysDefaults::mergedList(const fnd::Value& stored, const fnd::Value& defaults) {
    const fnd::Array& defaultEntries = entriesOf(defaults);
    if (!stored.isDictionary() || !stored[kHotKeyListKey].isArray()) {
        return defaults;
    }
    fnd::Array merged = entriesOf(stored);
    // An entry that shows nothing cannot be shown, compared or told apart from "---": it takes its tag's default.
    for (fnd::Value& entry : merged) {
        if (entry[kShortCutStringKey].isString()) {
            continue;
        }
        // Without a tag, or with one the defaults lack, there is no entry to borrow, so the entry
        // becomes "---".
        const std::optional<int64_t> tag = entry.isDictionary() ? tagOf(entry) : std::nullopt;
        const fnd::Value* fallback = tag ? entryWithTag(defaultEntries, *tag) : nullptr;
        entry = fallback ? *fallback : noCombination(tag);
    }
    fnd::Value result = stored;
    if (merged.size() == defaultEntries.size()) {
        // A list as long as the default one is the user's as it stands, whatever the default file says now.
        result.set(kHotKeyListKey, std::move(merged));
        return result;
    }
    std::vector<int64_t> tags;
    for (const fnd::Value& entry : merged) {
        if (const std::optional<int64_t> tag = tagOf(entry)) {
            tags.push_back(*tag);
        }
    }
    // Without tags no stored entry can be paired with a default, so appending would mix unrelated
    // entries; the defaults replace them all.
    if (tags.empty()) {
        merged = defaultEntries;
    } else {
        for (const fnd::Value& added : defaultEntries) {
            const std::optional<int64_t> addedTag = tagOf(added);
            if (addedTag && std::find(tags.begin(), tags.end(), *addedTag) != tags.end()) {
                continue;
            }
            const std::string shown = added[kShortCutStringKey].stringValue();
            // The combination a new default brings may already be one the user gave another hotkey: that one
            // goes back to its own default rather than two hotkeys sharing it.
            const int64_t clashing = shown == kNoShortCutString ? -1 : firstTagShowing(merged, shown);
            // If entry 2 shows the string that new tag 7 brings, clashing is 2 and entry 2 gets
            // its own default back before 7 is appended. The "---" string is exempt above because
            // several entries may show it.
            if (clashing >= 0) {
                const int64_t index = indexOfTag(merged, clashing);
                if (const fnd::Value* own = entryWithTag(defaultEntries, clashing); own && index >= 0) {
                    merged[static_cast<size_t>(index)] = *own;
                }
            }
            merged.push_back(added);
        }
    }
    result.set(kHotKeyListKey, std::move(merged));
    // This is reached only when the counts differed. A nine-entry list with an old version changes
    // once here; the next merge then equals what is stored and needs no write.
    if (const fnd::Value* version = defaults.find(kHotKeyVersionKey)) {
        result.set(kHotKeyVersionKey, *version);
    }
    return result;
}

fnd::Value OVHotKeysDefaults::hotKeysList() const {
    const fnd::Value defaults = defaultHotKeysList();
    const fnd::Value stored = valueForKey(kHotKeysListValuesKey, defaults);
    fnd::Value list = mergedList(stored, defaults);
    // This also replaces a stored value that was no list at all, since mergedList then returned
    // the defaults.
    if (list != stored) {
        // Stored without publishing: the handler builds its snapshot from this very call.
        userDefaults()->setObject(kHotKeysListValuesKey, list);
    }
    return list;
}

void OVHotKeysDefaults::setHotKeysList(const fnd::Value& list) const {
    // The write has to come first: publishing reads the list back through hotKeysList and would
    // otherwise pick up the old one.
    userDefaults()->setObject(kHotKeysListValuesKey, list);
    OVHotkeyHandler::sharedHotKeyHandler()->publishSnapshot();
}

// The returned array lives inside holder, so the caller owns the storage and must keep it in scope
// while using the entries.
const fnd::Array& OVHotKeysDefaults::storedEntries(fnd::Value& holder) const {
    holder = valueForKey(kHotKeysListValuesKey, defaultHotKeysList());
    return entriesOf(holder);
}

// Untagged entries are skipped, so an index in the result need not be the entry's index in the
// list; getUserDefaultHotkeyIndex finds that one.
std::vector<int64_t> OVHotKeysDefaults::getIdentifiers() const {
    fnd::Value holder;
    std::vector<int64_t> tags;
    for (const fnd::Value& entry : storedEntries(holder)) {
        if (const std::optional<int64_t> tag = tagOf(entry)) {
            tags.push_back(*tag);
        }
    }
    return tags;
}

int64_t OVHotKeysDefaults::checkHotKeyExists(const std::string& shortCutString) const {
    fnd::Value holder;
    return firstTagShowing(storedEntries(holder), shortCutString);
}

int64_t OVHotKeysDefaults::getUserDefaultHotkeyIndex(int64_t tag) const {
    fnd::Value holder;
    return indexOfTag(storedEntries(holder), tag);
}

// The entry is copied out because the default list it points into is local to this call.
std::optional<fnd::Value> OVHotKeysDefaults::getDefaultHotkey(int64_t tag) const {
    const fnd::Value defaults = defaultHotKeysList();
    const fnd::Value* entry = entryWithTag(entriesOf(defaults), tag);
    return entry ? std::optional<fnd::Value>(*entry) : std::nullopt;
}

int64_t OVHotKeysDefaults::hotkeyState() const {
    return integerValueForKey(kHotkeysStateKey, 1);
}

void OVHotKeysDefaults::setHotKeysState(int64_t state) const {
    // Stored before publishing, so that whatever reads the switch during the publish sees the new
    // state.
    userDefaults()->setInteger(kHotkeysStateKey, state);
    OVHotkeyHandler::sharedHotKeyHandler()->publishSnapshot();
}

int64_t OVHotKeysDefaults::useAcessibilityForHotKey() const {
    return integerValueForKey(kOverrideHotKeyKey, 0);
}

void OVHotKeysDefaults::setUseAcessibilityForHotKey(int64_t value) const {
    userDefaults()->setInteger(kOverrideHotKeyKey, value);
    OVHotkeyHandler::sharedHotKeyHandler()->publishSnapshot();
}

bool OVHotKeysDefaults::isAuthenticated() const {
    return OVHotkeyHandler::sharedHotKeyHandler()->isAuthenticated();
}

fnd::Value OVHotKeysDefaults::valueForKey(const std::string& key, const fnd::Value& defaultValue) const {
    // Reading can therefore write: on a fresh store even a lookup such as getIdentifiers saves the
    // default list.
    return userDefaults()->objectRegisteringDefault(key, defaultValue);
}

int64_t OVHotKeysDefaults::integerValueForKey(const std::string& key, int64_t defaultValue) const {
    const fnd::Value value = valueForKey(key, fnd::Value(defaultValue));
    if (value.isNumber()) {
        return value.intValue(defaultValue);
    }
    // A switch stored as the text "0" reads as 0. Text that is not a whole decimal number gives
    // the default, and the stored value stays as it is.
    return integerValue(value).value_or(defaultValue);
}

void OVHotKeysDefaults::setUserDefaults(std::shared_ptr<fnd::UserDefaults> defaults) {
    std::lock_guard lock(userDefaultsMutex());
    installedUserDefaults() = std::move(defaults);
}

std::shared_ptr<fnd::UserDefaults> OVHotKeysDefaults::userDefaults() {
    {
        // The lock covers only the check and the copy of the pointer. The caller's copy keeps its
        // store alive even if setUserDefaults installs another one meanwhile.
        std::lock_guard lock(userDefaultsMutex());
        if (installedUserDefaults()) {
            return installedUserDefaults();
        }
    }
    return fnd::UserDefaults::standardUserDefaults();
}
