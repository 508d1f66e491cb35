#include "platform/security/SecretValue.h"

#include "platform/security/Encoding.h"

#include <sodium.h>

namespace sec {

SecretValue::~SecretValue() {
    // Leave no copy of the secret in freed memory.
    if (!value_.empty()) {
        sodium_memzero(value_.data(), value_.size());
    }
}

bool SecretValue::operator==(const SecretValue& other) const {
    return Encoding::constantTimeEquals(value_, other.value_);
}

} // namespace sec
