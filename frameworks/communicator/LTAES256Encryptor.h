#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <optional>

// AES-256 in CBC with PKCS #7 padding and a zero IV, as a peer of the product speaks it; the key text fills a
// 32-byte key from its start. Nothing of the product enciphers with it.
class LTAES256Encryptor {
public:
    explicit LTAES256Encryptor(fnd::Data data = {}) : data_(std::move(data)) {}

    const fnd::Data& data() const { return data_; }
    void setData(fnd::Data data) { data_ = std::move(data); }

    // With the configured key of LTEncrypter; nothing without one.
    std::optional<fnd::Data> encryptedData() const;
    std::optional<fnd::Data> AES256EncryptWithKey(const sec::SecretValue& key) const;
    std::optional<fnd::Data> AES256DecryptWithKey(const sec::SecretValue& key) const;

private:
    fnd::Data data_;
};
