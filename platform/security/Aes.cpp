/*
 * Encrypts and decrypts whole buffers with AES through OpenSSL's EVP interface. The public methods
 * check or shape the key and input, then run() does the work for both modes and both directions.
 * Failures come back as errors in Aes::kErrorDomain: 1 and 2 from the cipher, 3 for a wrong key
 * size, 4 for a partial block.
 */
#include "platform/security/Aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace sec {

namespace {

fnd::Error aesError(int code, const char* text) { return fnd::Error::make(Aes::kErrorDomain, code, text); }

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

fnd::Expected<fnd::Data> run(const EVP_CIPHER* cipher, const unsigned char* key, bool encrypt, bool padding,
                             const fnd::Data& input) {
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // CBC starts from this block; ECB takes no IV and ignores it.
    const std::array<unsigned char, 16> zeroIv{};
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key, zeroIv.data(), encrypt ? 1 : 0) != 1) {
        return aesError(1, "Cannot start the cipher");
    }
    EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0);
    // Padding can add a whole block: 16 bytes of input become 32 with PKCS #7.
    fnd::Data output(input.size() + 16);
    int written = 0;
    int last = 0;
    // Final writes after what Update produced. When decrypting with padding on, it also checks the
    // padding, and bad padding ends here as error 2.
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1) {
        return aesError(2, encrypt ? "Cannot encrypt the data" : "Cannot decrypt the data (wrong key or damaged data)");
    }
    output.resize(static_cast<size_t>(written + last));
    return output;
}

std::array<unsigned char, 32> key256(const SecretValue& key) {
    std::array<unsigned char, 32> bytes{};
    const std::string& text = key.reveal();
    // A 5-byte key fills the first 5 bytes and leaves 27 zero; of a 40-byte key the last 8 are
    // dropped.
    std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
    return bytes;
}

} // namespace

fnd::Expected<fnd::Data> Aes::encrypt128EcbSpacePadded(const fnd::Data& plain, const SecretValue& key) {
    if (key.reveal().size() != 16) {
        return aesError(3, "The AES-128 key must be 16 bytes");
    }
    if (plain.empty()) {
        return plain;
    }
    fnd::Data padded = plain;
    // Rounds up to whole blocks: 20 bytes give 35 / 16 = 2 blocks, so 32 bytes with 12 spaces at
    // the end.
    padded.resize((plain.size() + 15) / 16 * 16, 0x20);
    return run(EVP_aes_128_ecb(), reinterpret_cast<const unsigned char*>(key.reveal().data()), true, false, padded);
}

fnd::Expected<fnd::Data> Aes::decrypt128Ecb(const fnd::Data& cipher, const SecretValue& key) {
    if (key.reveal().size() != 16) {
        return aesError(3, "The AES-128 key must be 16 bytes");
    }
    if (cipher.size() % 16 != 0) {
        return aesError(4, "The data is not a whole number of blocks");
    }
    // With no padding to check, a wrong key gives wrong bytes and not an error.
    return run(EVP_aes_128_ecb(), reinterpret_cast<const unsigned char*>(key.reveal().data()), false, false, cipher);
}

fnd::Expected<fnd::Data> Aes::encrypt256Cbc(const fnd::Data& plain, const SecretValue& key) {
    auto bytes = key256(key);
    auto result = run(EVP_aes_256_cbc(), bytes.data(), true, true, plain);
    std::fill(bytes.begin(), bytes.end(), 0);
    return result;
}

fnd::Expected<fnd::Data> Aes::decrypt256Cbc(const fnd::Data& cipher, const SecretValue& key) {
    auto bytes = key256(key);
    auto result = run(EVP_aes_256_cbc(), bytes.data(), false, true, cipher);
    std::fill(bytes.begin(), bytes.end(), 0);
    return result;
}

} // namespace sec
