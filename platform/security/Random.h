#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace sec {

// Random values from the system's cryptographic source (salts, codes, identifiers).
class Random {
public:
    static fnd::Data bytes(size_t count);
    // A value in [low, high], every value equally likely (no modulo bias). low > high is a programming error.
    static int64_t integer(int64_t low, int64_t high);
    // A random (version 4) UUID in upper-case 8-4-4-4-12 form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    static std::string uuidString();
};

} // namespace sec
