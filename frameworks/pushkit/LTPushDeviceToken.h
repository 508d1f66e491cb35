#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>

namespace sec {
class SecretStore;
}

// The computer's push token: 32 random bytes made once and kept in the secret store. It is the bearer credential of
// the long poll, so it never goes to the defaults or a log.
class LTPushDeviceToken {
public:
    static constexpr const char* kSecretService = "Orvo 3D push notifications";
    static constexpr const char* kSecretAccount = "device-token";
    static constexpr size_t kTokenBytes = 32;
    static constexpr const char* kErrorDomain = "LTPushDeviceTokenErrorDomain";

    // nullptr: sec::SecretStore::shared().
    explicit LTPushDeviceToken(std::shared_ptr<sec::SecretStore> store = nullptr);

    // The stored token, made and stored first when there is none; an error when the store refuses.
    fnd::Expected<fnd::Data> tokenCreatingIfNeeded();
    // The stored token; nullopt when there is none (or the stored item is not a token).
    std::optional<fnd::Data> existingToken();
    // True when no token is left in the store.
    bool remove();

private:
    std::shared_ptr<sec::SecretStore> store();

    std::shared_ptr<sec::SecretStore> store_;
};
