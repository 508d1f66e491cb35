#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace sec {

// Text forms of bytes, and comparison of secrets in constant time.
class Encoding {
public:
    static constexpr const char* kErrorDomain = "SecEncodingErrorDomain";

    // Standard base64 (RFC 4648, with padding).
    static std::string base64(const fnd::Data& bytes);
    static std::string base64(std::string_view bytes);
    // Refuses anything but standard base64 with correct padding; white space is not accepted.
    static fnd::Expected<fnd::Data> fromBase64(std::string_view text);

    // Lower-case hexadecimal, two digits per byte.
    static std::string hex(const fnd::Data& bytes);
    static std::string hex(std::string_view bytes);
    // Accepts upper- and lower-case digits; an odd length or another character is an error.
    static fnd::Expected<fnd::Data> fromHex(std::string_view text);

    // True when both hold the same bytes; the time taken depends only on the lengths.
    static bool constantTimeEquals(std::string_view a, std::string_view b);
};

} // namespace sec
