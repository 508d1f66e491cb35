#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <optional>
#include <string>
#include <string_view>

// The cipher of enciphered request bodies: AES-128, block by block, the last block filled up with spaces, no
// header. The key is a configuration secret shared with the maker's services; the library holds none of its own,
// start-up hands it over from the deployment file.
class LTEncrypter {
public:
    static constexpr const char* kErrorDomain = "LTEncrypterErrorDomain";
    static constexpr int64_t kNoKeyError = 1;

    explicit LTEncrypter(fnd::Data data = {}) : data_(std::move(data)) {}

    const fnd::Data& data() const { return data_; }
    void setData(fnd::Data data) { data_ = std::move(data); }

    // With the configured key. Empty in, empty out; without a key (or one that is not 16 bytes), an error.
    fnd::Expected<fnd::Data> encryptedData() const;
    fnd::Expected<fnd::Data> encryptedData(const sec::SecretValue& key) const;

    // The cipher of a request body's text, the same bytes as encryptedData() gives. Blocks stand alone, so the text
    // is enciphered a slice at a time straight into the result, without full-size copies of a large body.
    static fnd::Expected<std::string> encryptedText(std::string_view plain, const sec::SecretValue& key);
    // With the configured key; an error without one.
    static fnd::Expected<std::string> encryptedText(std::string_view plain);

    // The process-wide key of enciphered bodies; nothing clears it. Never logged.
    static void setConfiguredKey(std::optional<sec::SecretValue> key);
    static std::optional<sec::SecretValue> configuredKey();

private:
    fnd::Data data_;
};
