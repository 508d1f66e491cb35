/*
 * Holds items in a vector and leaves the work on them to SecretItemList. Each operation keeps
 * mutex_ locked from start to end, so an update in one thread cannot mix with a call from another.
 */
#include "platform/security/MemorySecretBackend.h"

#include "platform/security/SecretItemList.h"
#include "platform/security/SecurityStatus.h"

namespace sec {

int32_t MemorySecretBackend::find(const SecretQuery& query, std::vector<SecretItem>& items) {
    std::lock_guard lock(mutex_);
    SecretItemList::find(items_, query, items);
    // Success says nothing about matches; the caller looks at items.
    return kSecSuccess;
}

int32_t MemorySecretBackend::add(const SecretItem& item) {
    std::lock_guard lock(mutex_);
    return SecretItemList::add(items_, item);
}

int32_t MemorySecretBackend::update(const SecretQuery& query, const fnd::Data& data,
                                    const std::optional<std::string>& label) {
    std::lock_guard lock(mutex_);
    return SecretItemList::update(items_, query, data, label);
}

int32_t MemorySecretBackend::remove(const SecretQuery& query) {
    std::lock_guard lock(mutex_);
    return SecretItemList::remove(items_, query);
}

} // namespace sec
