/*
 * Enciphers request bodies, either a stored buffer or a text. The overloads without a key argument
 * take a copy of the configured key, fail when it is absent or empty, and otherwise pass it to the
 * overloads that do the work. That key is one process-wide optional, reached under a mutex.
 */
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

fnd::Error noKeyError() {
    return fnd::Error::make(LTEncrypter::kErrorDomain, LTEncrypter::kNoKeyError,
                            "No key is configured for enciphered request bodies");
}

} // namespace

fnd::Expected<fnd::Data> LTEncrypter::encryptedData() const {
    auto key = configuredKey();
    if (!key || key->empty())
        return noKeyError();
    return encryptedData(*key);
}

fnd::Expected<std::string> LTEncrypter::encryptedText(std::string_view plain) {
    auto key = configuredKey();
    if (!key || key->empty())
        return noKeyError();
    return encryptedText(plain, *key);
}

fnd::Expected<fnd::Data> LTEncrypter::encryptedData(const sec::SecretValue& key) const {
    return sec::Aes::encrypt128EcbSpacePadded(data_, key);
}

fnd::Expected<std::string> LTEncrypter::encryptedText(std::string_view plain, const sec::SecretValue& key) {
    // A multiple of the block size, and small enough to stay off the allocator's mapped-memory path.
    constexpr size_t kSlice = 16 * 1024;
    std::string out;
    // Rounds up to whole blocks, so the appends need no reallocation: 17 characters give (17 + 15)
    // / 16 * 16 = 32.
    out.reserve((plain.size() + 15) / 16 * 16);
    fnd::Data slice;
    slice.reserve(kSlice);
    // The empty text still goes through once, so that a wrong key fails as it does for any other text.
    size_t offset = 0;
    // Slices before the last are full, so spaces are added just at the end of the text; a slice
    // length that is no multiple of 16 would put them in the middle. 40000 characters go through
    // as 16384, 16384 and 7232.
    do {
        auto part = plain.substr(offset, kSlice);
        slice.assign(part.begin(), part.end());
        auto cipher = sec::Aes::encrypt128EcbSpacePadded(slice, key);
        if (!cipher)
            return cipher.error();
        out.append(cipher->begin(), cipher->end());
        offset += kSlice;
    } while (offset < plain.size());
    return out;
}

void LTEncrypter::setConfiguredKey(std::optional<sec::SecretValue> key) {
    std::lock_guard lock(keyMutex());
    storedKey() = std::move(key);
}

std::optional<sec::SecretValue> LTEncrypter::configuredKey() {
    std::lock_guard lock(keyMutex());
    return storedKey();
}
