#pragma once

#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {

// An error as handed to completion blocks: a domain, a code and a dictionary of details. The details sit behind a
// pointer so that the many headers that only pass errors along need not see Value.
class Error {
public:
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
    static constexpr const char* kFilePathKey = "NSFilePath";

    Error() = default;
    Error(std::string domain, int64_t code);
    Error(std::string domain, int64_t code, Value userInfo);
    // An error whose user info carries only a human-readable description.
    static Error make(std::string domain, int64_t code, std::string description);

    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    // The details; a null value when there are none.
    const Value& userInfo() const;
    // The description from the user info, or a generic sentence naming the domain and code.
    std::string localizedDescription() const;

    bool operator==(const Error& other) const;

private:
    std::string domain_;
    int64_t code_ = 0;
    // Never changed after construction, so copies share it.
    std::shared_ptr<const Value> userInfo_;
};

} // namespace fnd
