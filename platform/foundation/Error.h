#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace fnd {

// An error as handed to completion blocks: a domain, a code and a dictionary of details.
class Error {
public:
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
    static constexpr const char* kFilePathKey = "NSFilePath";

    Error() = default;
    Error(std::string domain, int64_t code, Value userInfo = {});
    // An error whose user info carries only a human-readable description.
    static Error make(std::string domain, int64_t code, std::string description);

    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    const Value& userInfo() const { return userInfo_; }
    // The description from the user info, or a generic sentence naming the domain and code.
    std::string localizedDescription() const;

    bool operator==(const Error& other) const = default;

private:
    std::string domain_;
    int64_t code_ = 0;
    Value userInfo_;
};

} // namespace fnd
