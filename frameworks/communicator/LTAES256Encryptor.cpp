/*
 * Runs the held bytes through AES-256 in either direction and reports a failed cipher call as an
 * absent result.
 */
#include "frameworks/communicator/LTAES256Encryptor.h"

#include "frameworks/communicator/LTEncrypter.h"

#include "platform/security/Aes.h"

std::optional<fnd::Data> LTAES256Encryptor::encryptedData() const {
    auto key = LTEncrypter::configuredKey();
    // A missing key and an empty one are treated alike: the cipher is not called.
    if (!key || key->empty())
        return std::nullopt;
    return AES256EncryptWithKey(*key);
}

std::optional<fnd::Data> LTAES256Encryptor::AES256EncryptWithKey(const sec::SecretValue& key) const {
    auto cipher = sec::Aes::encrypt256Cbc(data_, key);
    if (!cipher)
        return std::nullopt;
    // Only the result is moved out; data_ stays as it was.
    return std::move(cipher).value();
}

std::optional<fnd::Data> LTAES256Encryptor::AES256DecryptWithKey(const sec::SecretValue& key) const {
    auto plain = sec::Aes::decrypt256Cbc(data_, key);
    if (!plain)
        return std::nullopt;
    return std::move(plain).value();
}
