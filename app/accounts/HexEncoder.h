#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// Bytes as lower-case hexadecimal text and back.
class HexEncoder {
public:
    // The shared encoder ignores undecodable characters: each reads as 255.
    static HexEncoder& shared();

    explicit HexEncoder(bool ignoreUndecodableCharacters = false)
        : ignoreUndecodableCharacters_(ignoreUndecodableCharacters) {}

    bool ignoreUndecodableCharacters() const { return ignoreUndecodableCharacters_; }
    void setIgnoreUndecodableCharacters(bool ignore) { ignoreUndecodableCharacters_ = ignore; }

    std::string encode(const fnd::Data& data) const;
    // Reads pairs of characters; a last unpaired one is ignored. A pair with another character stops decoding
    // (the bytes so far are answered) unless undecodable characters are ignored.
    fnd::Data decode(std::string_view text) const;

private:
    bool ignoreUndecodableCharacters_;
};
