#pragma once

#include "frameworks/communicator/LTCommunicatorConstants.h"

#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <cstdint>
#include <optional>
#include <string>

// One request to the maker's services: where it goes, the caller's parameters, and how they become the body. A
// plain value; the task reads it once when it sends.
class LTCommunicationRequest {
public:
    // Format 0 (enciphered JSON), no default parameters, no parameters.
    explicit LTCommunicationRequest(fnd::Url url);

    const fnd::Url& requestURL() const { return requestURL_; }
    void setRequestURL(fnd::Url url) { requestURL_ = std::move(url); }
    // A dictionary value; a null value counts as empty. Values are JSON values.
    const fnd::Value& requestParameters() const { return requestParameters_; }
    void setRequestParameters(fnd::Value parameters) { requestParameters_ = std::move(parameters); }
    bool shouldAppendDefaultParameters() const { return shouldAppendDefaultParameters_; }
    void setShouldAppendDefaultParameters(bool append) { shouldAppendDefaultParameters_ = append; }
    uint64_t requestDataFormat() const { return requestDataFormat_; }
    void setRequestDataFormat(uint64_t format) { requestDataFormat_ = format; }

    // The key of format 0 for this request alone; without one the process-wide key of LTEncrypter is used.
    void setEncryptionKey(sec::SecretValue key) { encryptionKey_ = std::move(key); }
    const std::optional<sec::SecretValue>& encryptionKey() const { return encryptionKey_; }

    // The body: nothing for a format without one; an error when it cannot be built (parameters JSON cannot hold,
    // format 0 without a key), in which case the request must not be sent.
    fnd::Expected<std::optional<std::string>> getRequestData() const;
    // The form text of format 1 from the caller's parameters alone, escaped so that "&", "=" and "+" in a key or
    // value arrive as written.
    std::string requestString() const;
    // The "Content-Type" of the body format.
    std::string contentType() const;

    // Pretty-printed JSON text, keys sorted, two-space indent.
    static fnd::Expected<std::string> lt_jsonDataFromParameters(const fnd::Value& parameters);
    // The address as it may be logged: no query, no fragment, no user or password.
    static std::string loggableURL(const fnd::Url& url);

private:
    fnd::Url requestURL_;
    fnd::Value requestParameters_;
    bool shouldAppendDefaultParameters_ = false;
    uint64_t requestDataFormat_ = LTRequestDataFormatEncryptedJSON;
    std::optional<sec::SecretValue> encryptionKey_;
};
