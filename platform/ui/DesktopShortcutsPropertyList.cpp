/*
 * Reads shortcuts from a property list that stores key codes and modifiers as numbers, so no
 * keymap is involved. A missing file quietly gives an empty result, while an unreadable one, or
 * one without the list, is logged as well. Entries are checked one by one, and a bad one is
 * dropped without losing the rest.
 */
#include "platform/ui/DesktopShortcutsPropertyList.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"

namespace ui {
namespace {

constexpr size_t kReadLimit = size_t{4} << 20;
constexpr const char* kShortcutsKey = "Shortcuts";
constexpr const char* kIdKey = "Id";
constexpr const char* kKeyKey = "Key";
constexpr const char* kModifierKey = "Modifier";
constexpr const char* kCaptureKey = "Capture";

} // namespace

std::vector<DesktopShortcut> DesktopShortcutsPropertyList::read(const std::string& path) {
    if (!fnd::FileSystem::exists(path)) {
        return {};
    }
    fnd::Expected<fnd::Data> bytes = fnd::FileSystem::read(path, kReadLimit);
    if (!bytes) {
        fnd::Log::error("DesktopShortcuts", "cannot read " + path);
        return {};
    }
    fnd::Expected<fnd::Value> root = fnd::PropertyList::decode(*bytes);
    // A failed decode and a root without the array both end up as null here and share one message.
    const fnd::Array* entries = root ? (*root)[kShortcutsKey].asArray() : nullptr;
    if (!entries) {
        fnd::Log::error("DesktopShortcuts", path + " holds no shortcut list");
        return {};
    }
    std::vector<DesktopShortcut> shortcuts;
    for (const fnd::Value& entry : *entries) {
        const fnd::Value& key = entry[kKeyKey];
        const fnd::Value& modifier = entry[kModifierKey];
        const fnd::Value& capture = entry[kCaptureKey];
        // The range check makes the later cast to 16 bits lossless and keeps out the unknown key.
        // Modifier and capture may be absent, but a value of the wrong type drops the entry.
        if (!key.isInteger() || key.intValue() < 0 || key.intValue() >= KeyCodes::kUnknown ||
            !(modifier.isInteger() || modifier.isNull()) || !(capture.isBool() || capture.isNull())) {
            continue;
        }
        const std::string* id = entry[kIdKey].asString();
        // A missing id becomes an empty string, and modifier bits outside the mask are cut off
        // rather than rejected.
        shortcuts.push_back(DesktopShortcut{id ? *id : std::string(), static_cast<uint16_t>(key.intValue()),
                                            static_cast<uint32_t>(modifier.intValue()) & DesktopModifiers::kMask,
                                            capture.boolValue()});
    }
    return shortcuts;
}

} // namespace ui
