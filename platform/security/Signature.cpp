/*
 * Checks Ed25519ph signatures over content held in memory or read from a descriptor. Both routes
 * reject wrong lengths first, then run init, update and final verify on a libsodium state local to
 * the call, so calls share no hashing state. The Data overload only views its bytes as text and
 * forwards them.
 */
#include "platform/security/Signature.h"

#include "platform/security/DescriptorReader.h"
#include "platform/security/SodiumInit.h"

#include <sodium.h>

namespace sec {

namespace {

static_assert(Signature::kEd25519PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(Signature::kEd25519SignatureBytes == crypto_sign_BYTES);

// libsodium takes bare pointers and reads fixed lengths from them, so this must hold before
// finish() runs: a 63-byte signature would be read one byte past its end.
bool wellFormed(const fnd::Data& signature, const fnd::Data& publicKey) {
    return signature.size() == crypto_sign_BYTES && publicKey.size() == crypto_sign_PUBLICKEYBYTES;
}

bool finish(crypto_sign_ed25519ph_state* state, const fnd::Data& signature, const fnd::Data& publicKey) {
    return crypto_sign_ed25519ph_final_verify(state, signature.data(), publicKey.data()) == 0;
}

} // namespace

bool Signature::verifyEd25519(std::string_view message, const fnd::Data& signature, const fnd::Data& publicKey) {
    if (!wellFormed(signature, publicKey)) {
        return false;
    }
    ensureSodium();
    crypto_sign_ed25519ph_state state;
    crypto_sign_ed25519ph_init(&state);
    crypto_sign_ed25519ph_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return finish(&state, signature, publicKey);
}

bool Signature::verifyEd25519(const fnd::Data& message, const fnd::Data& signature, const fnd::Data& publicKey) {
    return verifyEd25519(std::string_view(reinterpret_cast<const char*>(message.data()), message.size()), signature,
                         publicKey);
}

bool Signature::verifyEd25519(int descriptor, const fnd::Data& signature, const fnd::Data& publicKey) {
    if (!wellFormed(signature, publicKey)) {
        return false;
    }
    ensureSodium();
    crypto_sign_ed25519ph_state state;
    crypto_sign_ed25519ph_init(&state);
    const fnd::Status read = DescriptorReader::readAll(descriptor, [&](const unsigned char* bytes, size_t length) {
        crypto_sign_ed25519ph_update(&state, bytes, length);
    });
    // The read status is tested first, because after a failed read the state covers only part of
    // the content.
    return read.ok() && finish(&state, signature, publicKey);
}

} // namespace sec
