/*
 * Keeps one random push token in the secret store under a fixed service and account.
 * existingToken() only reads it, tokenCreatingIfNeeded() makes and stores one when no usable token
 * is there, and remove() deletes it. Nothing is cached in the object, so what a call returns
 * follows the state of the store.
 */
#include "frameworks/pushkit/LTPushDeviceToken.h"

#include "platform/foundation/Log.h"
#include "platform/security/Random.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

namespace {

constexpr const char* kLogComponent = "LTPushDeviceToken";

sec::SecretQuery tokenQuery() {
    return sec::SecretQuery{LTPushDeviceToken::kSecretService, LTPushDeviceToken::kSecretAccount, std::nullopt};
}

} // namespace

LTPushDeviceToken::LTPushDeviceToken(std::shared_ptr<sec::SecretStore> store) : store_(std::move(store)) {}

// Resolved on each call, so the shared store is not touched until a token is first needed.
std::shared_ptr<sec::SecretStore> LTPushDeviceToken::store() {
    return store_ ? store_ : sec::SecretStore::shared();
}

// A store that cannot be read and a store without a token both give nullopt;
// tokenCreatingIfNeeded() tells the two apart.
std::optional<fnd::Data> LTPushDeviceToken::existingToken() {
    sec::SecretItem item;
    if (store()->find(tokenQuery(), &item) != sec::kSecSuccess || item.data.size() != kTokenBytes) {
        return std::nullopt;
    }
    return std::move(item.data);
}

fnd::Expected<fnd::Data> LTPushDeviceToken::tokenCreatingIfNeeded() {
    auto secrets = store();
    sec::SecretItem existing;
    const int32_t found = secrets->find(tokenQuery(), &existing);
    if (found == sec::kSecSuccess && existing.data.size() == kTokenBytes) {
        return std::move(existing.data);
    }
    // A read failure is not taken for absence: a fresh token made here could take the place of one
    // that is stored and merely unreadable for now.
    if (found != sec::kSecSuccess && found != sec::kSecItemNotFound) {
        fnd::Log::error(kLogComponent, "The secret store cannot be read (status " + std::to_string(found) + ")");
        return fnd::Error::make(kErrorDomain, found, "The push token cannot be read from the secret store");
    }

    fnd::Data token = sec::Random::bytes(kTokenBytes);
    int32_t status = sec::kSecSuccess;
    if (found == sec::kSecSuccess) {
        // Something that is not a token sits under our name: replaced in place.
        status = secrets->update(tokenQuery(), token);
    } else {
        sec::SecretItem item;
        item.service = kSecretService;
        item.account = kSecretAccount;
        item.label = "Orvo 3D push token";
        item.accessibility = sec::Accessibility::AfterFirstUnlockThisDeviceOnly;
        item.data = token;
        status = secrets->add(item);
    }
    // The new token is dropped when it cannot be stored, since a later call would not find it and
    // would make a different one.
    if (status != sec::kSecSuccess) {
        fnd::Log::error(kLogComponent, "The push token cannot be stored (status " + std::to_string(status) + ")");
        return fnd::Error::make(kErrorDomain, status, "The push token cannot be stored in the secret store");
    }
    return token;
}

bool LTPushDeviceToken::remove() {
    const int32_t status = store()->remove(tokenQuery());
    // An item that was not there counts as removed, so calling this twice gives true both times.
    if (status != sec::kSecSuccess && status != sec::kSecItemNotFound) {
        fnd::Log::error(kLogComponent, "The push token cannot be removed (status " + std::to_string(status) + ")");
        return false;
    }
    return true;
}
