#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/security/SecretValue.h"

#include <optional>
#include <string>
#include <vector>

namespace sec {

// A certificate with its private key (a TLS client identity), the certificates of its chain, and the label and key
// identifier its container gave it. The private key is held as a secret: it never shows in a description.
class Identity {
public:
    static constexpr const char* kErrorDomain = "NSOSStatusErrorDomain";

    // Reads a PKCS #12 container. A wrong pass phrase fails with kSecAuthFailed, damaged or foreign data with
    // kSecDecode; either way with a clear description.
    static fnd::Expected<Identity> fromPkcs12(const fnd::Data& container, const SecretValue& passPhrase);

    // PEM text of the certificate and of each chain certificate (the form TLS libraries take).
    const std::string& certificatePem() const { return certificatePem_; }
    const std::vector<std::string>& chainPem() const { return chainPem_; }
    // PKCS #8 PEM text of the private key.
    const SecretValue& privateKeyPem() const { return privateKeyPem_; }
    // The certificate's subject, one line (for logs and choosers).
    const std::string& subject() const { return subject_; }
    const std::optional<std::string>& label() const { return label_; }
    const std::optional<fnd::Data>& keyId() const { return keyId_; }

private:
    std::string certificatePem_;
    std::vector<std::string> chainPem_;
    SecretValue privateKeyPem_;
    std::string subject_;
    std::optional<std::string> label_;
    std::optional<fnd::Data> keyId_;
};

} // namespace sec
