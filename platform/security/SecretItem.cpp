/*
 * Maps an accessibility class to the one that is stored, and to a short text name and back. Both
 * name lookups scan the same table, so a name written by accessibilityName() reads back as the
 * same class.
 */
#include "platform/security/SecretItem.h"

#include <array>
#include <utility>

namespace sec {

namespace {

// Every enumerator needs a row and a name of its own, since the first match wins in either
// direction.
const std::array<std::pair<Accessibility, const char*>, 7> kNames = {{
    {Accessibility::WhenUnlocked, "ak"},
    {Accessibility::AfterFirstUnlock, "ck"},
    {Accessibility::Always, "dk"},
    {Accessibility::WhenUnlockedThisDeviceOnly, "aku"},
    {Accessibility::AfterFirstUnlockThisDeviceOnly, "cku"},
    {Accessibility::AlwaysThisDeviceOnly, "dku"},
    {Accessibility::WhenPasscodeSetThisDeviceOnly, "akpu"},
}};

} // namespace

Accessibility storedAccessibility(Accessibility requested) {
    switch (requested) {
    case Accessibility::Always:
        return Accessibility::AfterFirstUnlock;
    case Accessibility::AlwaysThisDeviceOnly:
        return Accessibility::AfterFirstUnlockThisDeviceOnly;
    default:
        return requested;
    }
}

std::string accessibilityName(Accessibility accessibility) {
    for (const auto& [value, name] : kNames) {
        if (value == accessibility) {
            return name;
        }
    }
    // Reached only by a value without a row; it then passes as AfterFirstUnlock, whereas
    // accessibilityNamed() answers an unknown name with nullopt.
    return "ck";
}

std::optional<Accessibility> accessibilityNamed(const std::string& name) {
    for (const auto& [value, text] : kNames) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace sec
