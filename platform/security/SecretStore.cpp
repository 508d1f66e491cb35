/*
 * Puts the store's rules in front of an interchangeable back end. Each operation first answers the
 * bundle-seed probe by itself, so that key never reaches the back end, and passes everything else
 * on. add() also lowers the accessibility class, and find() turns an empty result into a status.
 * The process-wide store is created on demand and can be replaced, both under one mutex.
 */
#include "platform/security/SecretStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/security/FileSecretBackend.h"
#include "platform/security/LibsecretBackend.h"
#include "platform/security/SecurityStatus.h"

#include <mutex>

namespace sec {

namespace {

// Function-local statics exist from their first use, so shared() also works during the start-up of
// other static objects.
std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SecretStore>& sharedStore() {
    static std::shared_ptr<SecretStore> store;
    return store;
}

// Without a bundle, or with an empty identifier, the result is "generic.GenericPassword". The
// keyring back end is connected under this name.
std::string schemaName() {
    const auto bundle = fnd::Bundle::main();
    const std::string identifier = bundle ? bundle->bundleIdentifier() : std::string();
    return (identifier.empty() ? std::string("generic") : identifier) + ".GenericPassword";
}

} // namespace

SecretStore::SecretStore(std::unique_ptr<SecretBackend> backend) : backend_(std::move(backend)) {}

std::unique_ptr<SecretBackend> SecretStore::makeDefaultBackend() {
    if (auto keyring = LibsecretBackend::connect(schemaName())) {
        return keyring;
    }
    return std::make_unique<FileSecretBackend>(fnd::Paths::applicationSupport());
}

std::shared_ptr<SecretStore> SecretStore::shared() {
    // Held while the back end is chosen and the choice is logged, so simultaneous first callers
    // get one store. The mutex is not recursive: nothing called from here may call shared() or
    // setShared().
    std::lock_guard lock(sharedMutex());
    auto& store = sharedStore();
    if (!store) {
        store = std::make_shared<SecretStore>(makeDefaultBackend());
        fnd::Log::info("SecretStore", "Secrets are kept in the " + store->backendName());
    }
    return store;
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(sharedMutex());
    // Callers that already hold the previous store keep it alive and go on using it; only later
    // calls to shared() see the new one.
    sharedStore() = std::move(store);
}

bool SecretStore::isBundleSeedProbe(const std::string& service, const std::string& account) {
    return service.empty() && account == kBundleSeedAccount;
}

SecretItem SecretStore::bundleSeedItem() {
    SecretItem item;
    item.account = kBundleSeedAccount;
    item.accessGroup = std::string(kBundleSeed) + "." + kBundleSeedAccount;
    return item;
}

int32_t SecretStore::add(const SecretItem& item) {
    if (isBundleSeedProbe(item.service, item.account)) {
        return kSecSuccess;
    }
    // One of the two may be empty; only an item without either key is refused.
    if (item.service.empty() && item.account.empty()) {
        return kSecParam;
    }
    // A copy, so the caller's item keeps the class it asked for.
    SecretItem stored = item;
    stored.accessibility = storedAccessibility(item.accessibility);
    return backend_->add(stored);
}

int32_t SecretStore::find(const SecretQuery& query, SecretItem* item) {
    if (isBundleSeedProbe(query.service, query.account)) {
        if (item) {
            *item = bundleSeedItem();
        }
        return kSecSuccess;
    }
    std::vector<SecretItem> found;
    if (const int32_t status = backend_->find(query, found); status != kSecSuccess) {
        return status;
    }
    // Back ends report no match as success with an empty list. On every failure path the caller's
    // item is left untouched.
    if (found.empty()) {
        return kSecItemNotFound;
    }
    if (item) {
        *item = std::move(found.front());
    }
    return kSecSuccess;
}

int32_t SecretStore::update(const SecretQuery& query, const fnd::Data& data, const std::optional<std::string>& label) {
    if (isBundleSeedProbe(query.service, query.account)) {
        return kSecParam;
    }
    return backend_->update(query, data, label);
}

int32_t SecretStore::remove(const SecretQuery& query) {
    // The probe's item is never stored, so there is nothing to delete.
    if (isBundleSeedProbe(query.service, query.account)) {
        return kSecItemNotFound;
    }
    return backend_->remove(query);
}

} // namespace sec
