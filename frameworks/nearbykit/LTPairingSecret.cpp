/*
 * Keeps one fixed-size secret per peer ID in the secret store and checks challenge answers against
 * it. A newly made secret is saved through the same path as one passed in, and a check reads it
 * back and recomputes the expected answer. The store pointer is the only state, filled in by the
 * first call that needs it, const ones included.
 */
#include "frameworks/nearbykit/LTPairingSecret.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/security/Digest.h"
#include "platform/security/Random.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"

namespace {

constexpr const char* kLogComponent = "NearbyKit";

sec::SecretQuery queryFor(const std::string& peerID) {
    return sec::SecretQuery{LTPairingSecret::kService, peerID, std::nullopt};
}

} // namespace

LTPairingSecret::LTPairingSecret(std::shared_ptr<sec::SecretStore> store) : store_(std::move(store)) {}

// The process's store is chosen at the first use, not when a session or advertiser is made.
sec::SecretStore& LTPairingSecret::store() const {
    if (!store_) {
        store_ = sec::SecretStore::shared();
    }
    return *store_;
}

// A failed lookup and an item of the wrong length, say 31 bytes, both come back as no secret.
std::optional<fnd::Data> LTPairingSecret::secretFor(const std::string& peerID) const {
    sec::SecretItem item;
    if (store().find(queryFor(peerID), &item) != sec::kSecSuccess || item.data.size() != kSecretBytes) {
        return std::nullopt;
    }
    return item.data;
}

bool LTPairingSecret::storeSecret(const std::string& peerID, const fnd::Data& secret) {
    if (secret.size() != kSecretBytes) {
        return false;
    }
    // Update comes first so an existing entry is replaced; only "not found" leads to an add, and
    // any other failure falls through to the log.
    int32_t status = store().update(queryFor(peerID), secret);
    if (status == sec::kSecItemNotFound) {
        sec::SecretItem item;
        item.service = kService;
        item.account = peerID;
        item.label = kService;
        item.accessibility = sec::Accessibility::AfterFirstUnlockThisDeviceOnly;
        item.data = secret;
        status = store().add(item);
    }
    if (status != sec::kSecSuccess) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "pairing secret not kept: status %d", status);
        return false;
    }
    return true;
}

std::optional<fnd::Data> LTPairingSecret::makeSecretFor(const std::string& peerID) {
    fnd::Data secret = sec::Random::bytes(kSecretBytes);
    // The secret is returned only once stored, so a caller never gets one that was not kept.
    if (!storeSecret(peerID, secret)) {
        return std::nullopt;
    }
    return secret;
}

void LTPairingSecret::removeSecretFor(const std::string& peerID) {
    store().remove(queryFor(peerID));
}

bool LTPairingSecret::verify(const std::string& peerID, const fnd::Data& challenge, const fnd::Data& answer) const {
    const std::optional<fnd::Data> secret = secretFor(peerID);
    if (!secret || challenge.size() != kChallengeBytes || answer.size() != kAnswerBytes) {
        return false;
    }
    // The class name is needed because the parameter hides the static function.
    return sec::Digest::equalConstantTime(LTPairingSecret::answer(*secret, challenge, peerID), answer);
}

fnd::Data LTPairingSecret::makeChallenge() {
    return sec::Random::bytes(kChallengeBytes);
}

fnd::Data LTPairingSecret::answer(const fnd::Data& secret, const fnd::Data& challenge, const std::string& peerID) {
    // No separator is needed after a 16-byte challenge: a 5-byte ID gives 21 bytes, split at 16.
    fnd::Data message = challenge;
    message.insert(message.end(), peerID.begin(), peerID.end());
    return sec::Digest::hmacSha256(secret, message);
}
