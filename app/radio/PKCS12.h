#pragma once

#include "platform/foundation/ValueFwd.h"
#include "platform/security/Identity.h"
#include "platform/security/SecretValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the radio service's client certificate file yields: the identity the session presents, its label, key
// identifier and chain, and the import's status (0 success). A failed import leaves everything else empty.
class PKCS12 {
public:
    PKCS12(const fnd::Data& contents, const sec::SecretValue& passPhrase);

    const std::optional<std::string>& label() const { return label_; }
    const std::optional<fnd::Data>& keyID() const { return keyID_; }
    // PEM text of the chain certificates.
    const std::vector<std::string>& certChain() const { return certChain_; }
    const std::optional<sec::Identity>& identity() const { return identity_; }
    int32_t securityError() const { return securityError_; }
    // The import's failure, without the pass phrase; empty on success.
    const std::string& failureDescription() const { return failureDescription_; }

private:
    std::optional<std::string> label_;
    std::optional<fnd::Data> keyID_;
    std::vector<std::string> certChain_;
    std::optional<sec::Identity> identity_;
    int32_t securityError_ = 0;
    std::string failureDescription_;
};
