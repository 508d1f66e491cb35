#pragma once

#include "platform/foundation/ValueFwd.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace sec {
class SecretStore;
}

// The secret that makes a returning phone more than a name. The advertising side hands each phone the user accepts
// 32 random bytes; both sides keep them in the secret store (never in defaults or logs) under the other side's peer
// ID. A phone that comes back is asked to prove it holds them: it answers a random challenge with
// HMAC-SHA256(secret, challenge ‖ the phone's peer ID), which the advertiser compares in constant time.
class LTPairingSecret {
public:
    static constexpr const char* kService = "NearbyKit pairing";
    static constexpr std::size_t kSecretBytes = 32;
    static constexpr std::size_t kChallengeBytes = 16;
    static constexpr std::size_t kAnswerBytes = 32;
    // Seconds a returning phone has to answer the challenge.
    static constexpr double kAnswerTimeout = 5.0;

    // The process's secret store when none is given.
    explicit LTPairingSecret(std::shared_ptr<sec::SecretStore> store = nullptr);

    std::optional<fnd::Data> secretFor(const std::string& peerID) const;
    // Keeps `secret` for the peer, replacing what was there; false when the store refused it.
    bool storeSecret(const std::string& peerID, const fnd::Data& secret);
    // A fresh secret, kept for the peer in place of any earlier one; nothing when the store refused it.
    std::optional<fnd::Data> makeSecretFor(const std::string& peerID);
    void removeSecretFor(const std::string& peerID);
    // Whether `answer` proves that the peer holds the secret kept for it.
    bool verify(const std::string& peerID, const fnd::Data& challenge, const fnd::Data& answer) const;

    static fnd::Data makeChallenge();
    static fnd::Data answer(const fnd::Data& secret, const fnd::Data& challenge, const std::string& peerID);

private:
    sec::SecretStore& store() const;

    mutable std::shared_ptr<sec::SecretStore> store_;
};
