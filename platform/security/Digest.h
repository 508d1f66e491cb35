#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace sec {

// Message digests.
class Digest {
public:
    // MD5 of a text's UTF-8 bytes up to its first NUL, as 32 lower-case hexadecimal digits (a text identifier some
    // services expect; not for anything that must resist forgery).
    static std::string md5Hex(std::string_view text);
    static fnd::Data sha256(const fnd::Data& bytes);
    static fnd::Data sha256(std::string_view bytes);
    static std::string sha256Hex(const fnd::Data& bytes);
    // SHA-256 of everything an open descriptor holds, streamed as DescriptorReader reads it (a file from its start,
    // its offset left alone), so that a file of any size costs little memory.
    static fnd::Expected<fnd::Data> sha256(int descriptor);
    // HMAC-SHA-256 of `message` under `key` (32 bytes).
    static fnd::Data hmacSha256(const fnd::Data& key, const fnd::Data& message);
    // Whether two byte strings are equal, in a time that depends only on their lengths, so that comparing a peer's
    // answer with the expected one does not tell the peer how much of it was right. Different lengths are unequal.
    static bool equalConstantTime(const fnd::Data& a, const fnd::Data& b);
};

} // namespace sec
