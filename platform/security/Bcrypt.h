#pragma once

#include "platform/foundation/Expected.h"
#include "platform/security/SecretValue.h"

#include <string>

namespace sec {

// bcrypt password hashes in the "$2y$" form, with a fresh 16-byte random salt per hash.
class Bcrypt {
public:
    static constexpr const char* kErrorDomain = "SecBcryptErrorDomain";
    static constexpr int kMinimumCost = 4;
    static constexpr int kMaximumCost = 31;

    // The 60-character hash of the password at the given cost (4–31).
    static fnd::Expected<std::string> hash(const SecretValue& password, int cost);
    // True when the password matches a "$2a$", "$2b$" or "$2y$" hash; a malformed hash never matches.
    static bool verify(const SecretValue& password, const std::string& hash);
};

} // namespace sec
