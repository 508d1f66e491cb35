/*
 * Computes MD5, SHA-256 and HMAC-SHA-256 and compares digests. Hashes of bytes in memory share one
 * helper over OpenSSL's EVP interface, while the descriptor overload keeps its own context open
 * and feeds it the slices that DescriptorReader delivers. HMAC and comparison use libsodium, which
 * has to be initialised first. A failing hash call aborts the process; a failing read is returned
 * as an error.
 */
#include "platform/security/Digest.h"

#include "platform/security/DescriptorReader.h"
#include "platform/security/Encoding.h"
#include "platform/security/SodiumInit.h"

#include <sodium.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace sec {

namespace {

fnd::Data digest(const EVP_MD* algorithm, const void* bytes, size_t length) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The buffer fits the largest digest OpenSSL offers; outLength then tells how much of it
    // counts, 16 bytes for MD5 and 32 for SHA-256.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes, length) != 1 ||
        EVP_DigestFinal_ex(context.get(), out, &outLength) != 1) {
        // Only an exhausted allocator gets here; a wrong digest would be worse than stopping.
        std::abort();
    }
    return fnd::Data(out, out + outLength);
}

} // namespace

std::string Digest::md5Hex(std::string_view text) {
    // Whatever follows a NUL is ignored, so "ab\0cd" gives the same digest as "ab".
    const size_t nul = text.find('\0');
    const std::string_view used = nul == std::string_view::npos ? text : text.substr(0, nul);
    return Encoding::hex(digest(EVP_md5(), used.data(), used.size()));
}

fnd::Data Digest::sha256(const fnd::Data& bytes) {
    return digest(EVP_sha256(), bytes.data(), bytes.size());
}

fnd::Data Digest::sha256(std::string_view bytes) {
    return digest(EVP_sha256(), bytes.data(), bytes.size());
}

std::string Digest::sha256Hex(const fnd::Data& bytes) {
    return Encoding::hex(sha256(bytes));
}

fnd::Expected<fnd::Data> Digest::sha256(int descriptor) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        std::abort();
    }
    const fnd::Status read = DescriptorReader::readAll(descriptor, [&](const unsigned char* bytes, size_t length) {
        if (EVP_DigestUpdate(context.get(), bytes, length) != 1) {
            std::abort();
        }
    });
    // A read that fails part-way discards the partial hash, so content that was cut short never
    // yields a digest.
    if (!read) {
        return read.error();
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    if (EVP_DigestFinal_ex(context.get(), out, &outLength) != 1) {
        std::abort();
    }
    return fnd::Data(out, out + outLength);
}

fnd::Data Digest::hmacSha256(const fnd::Data& key, const fnd::Data& message) {
    ensureSodium();
    crypto_auth_hmacsha256_state state;
    // The multi-part form takes the key's length, so keys shorter or longer than 32 bytes work
    // too.
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, message.data(), message.size());
    fnd::Data out(crypto_auth_hmacsha256_BYTES);
    crypto_auth_hmacsha256_final(&state, out.data());
    // The state is derived from the key. sodium_memzero is not optimised away, as a plain memset
    // before the return could be.
    sodium_memzero(&state, sizeof state);
    return out;
}

bool Digest::equalConstantTime(const fnd::Data& a, const fnd::Data& b) {
    // sodium_memcmp takes one length for both sides, so unequal sizes would make it read past the
    // shorter one.
    if (a.size() != b.size()) {
        return false;
    }
    // Empty vectors may have null data pointers, so they are answered without a library call.
    if (a.empty()) {
        return true;
    }
    ensureSodium();
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace sec
