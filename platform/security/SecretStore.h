#pragma once

#include "platform/security/SecretBackend.h"
#include "platform/security/SecretItem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sec {

// The user's secret store: generic-password items keyed by service and account. Answers the layer's status codes
// (kSecSuccess, kSecItemNotFound, kSecDuplicateItem, …). Nothing of an item's data is ever logged.
class SecretStore {
public:
    // The probe for the program's access-group prefix: a find or add of this account with an empty service answers
    // an item whose access group is kBundleSeed + "." + kBundleSeedAccount; nothing is stored for it.
    static constexpr const char* kBundleSeedAccount = "bundleSeedID";
    static constexpr const char* kBundleSeed = "LOCALSEED";

    explicit SecretStore(std::unique_ptr<SecretBackend> backend);

    // The process's store, chosen at the first call: the Secret Service when one answers with a default collection,
    // else the private file in the user's application-support folder. The choice is logged once.
    static std::shared_ptr<SecretStore> shared();
    // Replaces the process's store (tests; a program that must choose itself). nullptr: choose again at next use.
    static void setShared(std::shared_ptr<SecretStore> store);
    // The back end shared() would choose now.
    static std::unique_ptr<SecretBackend> makeDefaultBackend();

    std::string backendName() const { return backend_->name(); }

    int32_t add(const SecretItem& item);
    // The first matching item, with its data and attributes.
    int32_t find(const SecretQuery& query, SecretItem* item = nullptr);
    int32_t update(const SecretQuery& query, const fnd::Data& data, const std::optional<std::string>& label = {});
    int32_t remove(const SecretQuery& query);

private:
    static bool isBundleSeedProbe(const std::string& service, const std::string& account);
    static SecretItem bundleSeedItem();

    std::unique_ptr<SecretBackend> backend_;
};

} // namespace sec
