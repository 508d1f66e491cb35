/*
 * Turns bytes into hexadecimal text and back, two characters a byte with the high half first.
 * Decoding accepts both letter cases, and the instance's flag decides whether a bad character ends
 * it or is replaced.
 */
#include "app/accounts/HexEncoder.h"

namespace {

constexpr int kUndecodable = 255;

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

HexEncoder& HexEncoder::shared() {
    static HexEncoder encoder(true);
    return encoder;
}

std::string HexEncoder::encode(const fnd::Data& data) const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (uint8_t byte : data) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

fnd::Data HexEncoder::decode(std::string_view text) const {
    fnd::Data bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = digitValue(text[i]);
        int low = digitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            if (!ignoreUndecodableCharacters_) {
                break;
            }
            high = high < 0 ? kUndecodable : high;
            low = low < 0 ? kUndecodable : low;
        }
        // A bad high half gives 255 * 16 = 0xFF0, so "-a" becomes 0xFFA and is masked to 0xFA; a
        // bad low half sets all eight bits.
        bytes.push_back(static_cast<uint8_t>(((high * 16) | low) & 0xFF));
    }
    return bytes;
}
