#pragma once

#include "platform/foundation/Value.h"

#include <string_view>

namespace sec {

// Signature checks of content published by someone whose public key the build carries (downloaded builds).
//
// The scheme is Ed25519ph: Ed25519 over the SHA-512 of the content (the pre-hashed variant of RFC 8032, libsodium's
// crypto_sign_ed25519ph). It lets a file of any size be checked in one streaming pass with constant memory, and both
// overloads below accept exactly the same signatures for the same bytes. The signer must use the same variant
// (crypto_sign_ed25519ph_init, _update over the whole content, _final_create); a plain Ed25519 signature of the
// same content does not verify here, by design, so that one signature cannot be read in two ways.
class Signature {
public:
    static constexpr size_t kEd25519PublicKeyBytes = 32;
    static constexpr size_t kEd25519SignatureBytes = 64;

    // Whether `signature` (64 bytes) was made over `message` with the secret key of `publicKey` (32 bytes). A key or
    // signature of the wrong length answers false.
    static bool verifyEd25519(std::string_view message, const fnd::Data& signature, const fnd::Data& publicKey);
    static bool verifyEd25519(const fnd::Data& message, const fnd::Data& signature, const fnd::Data& publicKey);
    // The same check over everything an open descriptor holds, read as Digest::sha256(int) reads it (a file from its
    // start, leaving its offset alone). A read failure answers false: what cannot be read whole was not verified.
    static bool verifyEd25519(int descriptor, const fnd::Data& signature, const fnd::Data& publicKey);
};

} // namespace sec
