#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/SecretItem.h"

#include <optional>
#include <string>
#include <string_view>

// Values kept in the user's secret store as generic-password items whose service and account are both the key,
// readable after first unlock, optionally in a shared access group. A value is stored as a keyed archive of plain
// values (strings, numbers, data, dates, arrays, dictionaries) and read back only as such. Nothing of a value is
// ever logged. Class-level only; main thread, except getBundleSeedIdentifier, which any thread may call.
class OVKeyChainUtility {
public:
    OVKeyChainUtility() = delete;

    // True when the store holds the value: an earlier item of the key has its value replaced, else one is added.
    static bool saveValue(const fnd::Value& value, std::string_view key,
                          const std::optional<std::string>& accessGroup = std::nullopt);
    // The stored value, or nothing when there is no item or its data is not an archive of plain values.
    static std::optional<fnd::Value> loadValueForKey(std::string_view key,
                                                     const std::optional<std::string>& accessGroup = std::nullopt);
    // True when an item was deleted.
    static bool deleteValueForKey(std::string_view key, const std::optional<std::string>& accessGroup = std::nullopt);

    // The item's attributes (service, account, accessibility and, with a group, the full group), without data.
    static sec::SecretItem getKeychainQuery(std::string_view key, const std::optional<std::string>& accessGroup);
    // The group with the bundle seed and "." in front, unless it holds the seed already or there is no seed.
    static std::string getFullAppleIdentifier(const std::string& accessGroup);
    // The first dot-separated part of the program's own access group, found by the store's probe on first need and
    // kept; nothing (and a new try next time) when the probe fails.
    static std::optional<std::string> getBundleSeedIdentifier();
    // Tests: forgets the seed found, as for a new process.
    static void forgetBundleSeedIdentifier();
};
