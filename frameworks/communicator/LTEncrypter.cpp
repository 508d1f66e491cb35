#include "frameworks/communicator/LTEncrypter.h"

#include "platform/security/Aes.h"

#include <mutex>

namespace {

std::mutex& keyMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<sec::SecretValue>& storedKey() {
    static std::optional<sec::SecretValue> key;
    return key;
}

} // namespace

fnd::Expected<fnd::Data> LTEncrypter::encryptedData() const {
    auto key = configuredKey();
    if (!key || key->empty())
        return fnd::Error::make(kErrorDomain, kNoKeyError, "No key is configured for enciphered request bodies");
    return encryptedData(*key);
}

fnd::Expected<fnd::Data> LTEncrypter::encryptedData(const sec::SecretValue& key) const {
    return sec::Aes::encrypt128EcbSpacePadded(data_, key);
}

void LTEncrypter::setConfiguredKey(std::optional<sec::SecretValue> key) {
    std::lock_guard lock(keyMutex());
    storedKey() = std::move(key);
}

std::optional<sec::SecretValue> LTEncrypter::configuredKey() {
    std::lock_guard lock(keyMutex());
    return storedKey();
}
