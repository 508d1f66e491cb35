/*
 * Saves, loads and deletes archived values in the shared secret store, one item for each key and
 * group. Each operation builds the item's attributes with getKeychainQuery and reduces them to a
 * search with queryFor, so a value is looked up by the same attributes it was saved under. A group
 * name first gets the bundle seed in front; the seed is learned from the store through a probe
 * item and then cached for the whole process under a mutex.
 */
#include "app/accounts/OVKeyChainUtility.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

#include <mutex>

namespace {

constexpr const char* kLogComponent = "OVKeyChainUtility";

std::mutex& seedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string>& cachedSeed() {
    static std::optional<std::string> seed;
    return seed;
}

// Without a group the search leaves the group unset instead of passing the item's empty string, so
// an item in any group can match.
sec::SecretQuery queryFor(const sec::SecretItem& item, const std::optional<std::string>& accessGroup) {
    return sec::SecretQuery{item.service, item.account,
                            accessGroup ? std::optional<std::string>(item.accessGroup) : std::nullopt};
}

} // namespace

sec::SecretItem OVKeyChainUtility::getKeychainQuery(std::string_view key,
                                                    const std::optional<std::string>& accessGroup) {
    sec::SecretItem item;
    item.service = std::string(key);
    item.account = std::string(key);
    item.accessibility = sec::Accessibility::AfterFirstUnlock;
    if (accessGroup) {
        item.accessGroup = getFullAppleIdentifier(*accessGroup);
    }
    return item;
}

bool OVKeyChainUtility::saveValue(const fnd::Value& value, std::string_view key,
                                  const std::optional<std::string>& accessGroup) {
    fnd::Expected<fnd::Data> archived = fnd::KeyedArchive::archivedData(value);
    if (!archived) {
        return false;
    }
    sec::SecretItem item = getKeychainQuery(key, accessGroup);
    const std::shared_ptr<sec::SecretStore> store = sec::SecretStore::shared();
    // Replaced in place rather than deleted and added again: a failed add would lose the value kept so far.
    const int32_t updated = store->update(queryFor(item, accessGroup), *archived);
    // Only a missing item leads on to an add. Any other failure is final and reported as false,
    // with the stored item left to the store.
    if (updated != sec::kSecItemNotFound) {
        return updated == sec::kSecSuccess;
    }
    // The archive is moved only now, because the update above still needed it.
    item.data = std::move(*archived);
    return store->add(item) == sec::kSecSuccess;
}

std::optional<fnd::Value> OVKeyChainUtility::loadValueForKey(std::string_view key,
                                                             const std::optional<std::string>& accessGroup) {
    const sec::SecretItem query = getKeychainQuery(key, accessGroup);
    sec::SecretItem found;
    if (sec::SecretStore::shared()->find(queryFor(query, accessGroup), &found) != sec::kSecSuccess) {
        return std::nullopt;
    }
    fnd::Expected<fnd::Value> value = fnd::KeyedArchive::unarchivedValue(found.data);
    // A caller gets the same empty result for a missing item and for unreadable data; the log line
    // is what tells them apart. It names the key and the error, not the data.
    if (!value) {
        fnd::Log::error(kLogComponent,
                        "Unarchive of " + std::string(key) + " failed: " + value.error().localizedDescription());
        return std::nullopt;
    }
    return std::move(*value);
}

bool OVKeyChainUtility::deleteValueForKey(std::string_view key, const std::optional<std::string>& accessGroup) {
    const sec::SecretItem query = getKeychainQuery(key, accessGroup);
    return sec::SecretStore::shared()->remove(queryFor(query, accessGroup)) == sec::kSecSuccess;
}

std::string OVKeyChainUtility::getFullAppleIdentifier(const std::string& accessGroup) {
    const std::optional<std::string> seed = getBundleSeedIdentifier();
    if (!seed || seed->empty() || accessGroup.find(*seed) != std::string::npos) {
        return accessGroup;
    }
    // With the seed "ABC", "group" becomes "ABC.group", and passing "ABC.group" in again returns
    // it unchanged.
    return *seed + "." + accessGroup;
}

std::optional<std::string> OVKeyChainUtility::getBundleSeedIdentifier() {
    // Held through the whole probe, so that two threads asking at once cannot both find the item
    // missing and both try to add it.
    std::lock_guard lock(seedMutex());
    if (cachedSeed()) {
        return cachedSeed();
    }
    const std::shared_ptr<sec::SecretStore> store = sec::SecretStore::shared();
    sec::SecretItem probe;
    probe.account = sec::SecretStore::kBundleSeedAccount;
    const sec::SecretQuery query{probe.service, probe.account, std::nullopt};
    sec::SecretItem answer;
    int32_t status = store->find(query, &answer);
    // On the first run there is no probe item yet. It is added without a group and then read back,
    // because the group wanted is the one the store assigned to it.
    if (status == sec::kSecItemNotFound) {
        status = store->add(probe);
        if (status == sec::kSecSuccess) {
            status = store->find(query, &answer);
        }
    }
    if (status != sec::kSecSuccess || answer.accessGroup.empty()) {
        return std::nullopt;
    }
    // A group "ABC.com.example" gives "ABC"; a group without a dot is kept whole, since substr
    // then runs to the end. Failures return before this line and so are not cached.
    cachedSeed() = answer.accessGroup.substr(0, answer.accessGroup.find('.'));
    return cachedSeed();
}

void OVKeyChainUtility::forgetBundleSeedIdentifier() {
    std::lock_guard lock(seedMutex());
    cachedSeed().reset();
}
