#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace sec {

// When an item may be read. Every item belongs to the signed-in user; the store records the class asked for but
// never keeps an item weaker than "after first unlock": the "always" classes are stored as their "after first
// unlock" counterparts.
enum class Accessibility {
    WhenUnlocked,
    AfterFirstUnlock,
    Always,
    WhenUnlockedThisDeviceOnly,
    AfterFirstUnlockThisDeviceOnly,
    AlwaysThisDeviceOnly,
    WhenPasscodeSetThisDeviceOnly,
};

// The class actually stored for a requested one.
Accessibility storedAccessibility(Accessibility requested);
std::string accessibilityName(Accessibility accessibility);
std::optional<Accessibility> accessibilityNamed(const std::string& name);

// A generic-password item: a secret keyed by service and account, with an optional label and access group.
struct SecretItem {
    std::string service;
    std::string account;
    std::string label;
    // Empty: the default group of the program.
    std::string accessGroup;
    Accessibility accessibility = Accessibility::AfterFirstUnlock;
    fnd::Data data;
};

// Which items an operation applies to: those with this service and account, in this group when one is given (any
// group when none is). The accessibility class does not select items.
struct SecretQuery {
    std::string service;
    std::string account;
    std::optional<std::string> accessGroup;

    bool matches(const SecretItem& item) const {
        return item.service == service && item.account == account && (!accessGroup || *accessGroup == item.accessGroup);
    }
};

} // namespace sec
