#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

namespace sec {

// The two AES forms that peers of the product speak. Both are fixed by those peers: the ECB form leaks equal blocks
// and the CBC form uses a zero IV, so neither is for new protocols.
class Aes {
public:
    static constexpr const char* kErrorDomain = "SecAesErrorDomain";

    // AES-128, each 16-byte block on its own (ECB), the last block filled up with spaces (0x20); no padding when the
    // length is a multiple of 16; empty in, empty out. The key must be exactly 16 bytes.
    static fnd::Expected<fnd::Data> encrypt128EcbSpacePadded(const fnd::Data& plain, const SecretValue& key);
    // The inverse, for tests and peers: the trailing spaces stay (readers of the text treat them as white space).
    static fnd::Expected<fnd::Data> decrypt128Ecb(const fnd::Data& cipher, const SecretValue& key);

    // AES-256-CBC with PKCS #7 padding and an all-zero IV; the key text's bytes fill a 32-byte key from its start,
    // the rest zero (a longer key uses its first 32 bytes).
    static fnd::Expected<fnd::Data> encrypt256Cbc(const fnd::Data& plain, const SecretValue& key);
    static fnd::Expected<fnd::Data> decrypt256Cbc(const fnd::Data& cipher, const SecretValue& key);
};

} // namespace sec
