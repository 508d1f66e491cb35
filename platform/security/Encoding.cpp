/*
 * Converts bytes to and from base64 and hexadecimal with libsodium, and compares byte strings in
 * constant time. The public encoders pass pointer and length to a shared helper that drops the NUL
 * libsodium writes. The decoders check the length, answer empty text themselves and then demand
 * that the whole input was consumed, so partly valid text is an error and not a shortened result.
 */
#include "platform/security/Encoding.h"

#include "platform/security/SodiumInit.h"

#include <sodium.h>

namespace sec {

namespace {

std::string encode64(const unsigned char* bytes, size_t length) {
    ensureSodium();
    // The length from libsodium includes the NUL: 5 bytes encode to 8 characters, so the string
    // starts with 9 and is cut to 8.
    std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

std::string encodeHex(const unsigned char* bytes, size_t length) {
    ensureSodium();
    // sodium_bin2hex insists on room for the NUL, so 3 bytes get a buffer of 7 that is then cut to
    // 6.
    std::string text(length * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, length);
    text.resize(length * 2);
    return text;
}

fnd::Error decodeError(const char* what) {
    return fnd::Error::make(Encoding::kErrorDomain, 1, std::string("Not valid ") + what + " text");
}

} // namespace

std::string Encoding::base64(const fnd::Data& bytes) { return encode64(bytes.data(), bytes.size()); }

std::string Encoding::base64(std::string_view bytes) {
    return encode64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

fnd::Expected<fnd::Data> Encoding::fromBase64(std::string_view text) {
    ensureSodium();
    if (text.size() % 4 != 0) {
        return decodeError("base64");
    }
    if (text.empty()) {
        // libsodium's decoders take no null buffer, which an empty vector may hand them.
        return fnd::Data{};
    }
    // This is the upper bound without regard to padding: "TWE=" reserves 3 bytes, decodes to 2,
    // and the resize below cuts it to that.
    fnd::Data bytes(text.size() / 4 * 3);
    size_t length = 0;
    const char* end = nullptr;
    // Because end is passed, libsodium reports where it stopped and does not itself fail on
    // leftover text, so that position has to be compared with the end of the input.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return decodeError("base64");
    }
    bytes.resize(length);
    return bytes;
}

std::string Encoding::hex(const fnd::Data& bytes) { return encodeHex(bytes.data(), bytes.size()); }

std::string Encoding::hex(std::string_view bytes) {
    return encodeHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

fnd::Expected<fnd::Data> Encoding::fromHex(std::string_view text) {
    ensureSodium();
    if (text.size() % 2 != 0) {
        return decodeError("hexadecimal");
    }
    if (text.empty()) {
        return fnd::Data{};
    }
    fnd::Data bytes(text.size() / 2);
    size_t length = 0;
    const char* end = nullptr;
    // "12zz" would decode one byte and stop at the z without an error code; the checks on end and
    // length turn that into a refusal.
    if (sodium_hex2bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end) != 0 ||
        end != text.data() + text.size() || length != bytes.size()) {
        return decodeError("hexadecimal");
    }
    return bytes;
}

bool Encoding::constantTimeEquals(std::string_view a, std::string_view b) {
    ensureSodium();
    if (a.size() != b.size()) {
        return false;
    }
    // An empty view may carry a null pointer, so it does not reach sodium_memcmp.
    if (a.empty()) {
        return true;
    }
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace sec
