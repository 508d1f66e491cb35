/*
 * Packs four characters into a 32-bit number, first character highest, and turns such numbers back
 * into text for logs.
 */
#include "platform/audio/units/FourCC.h"

#include <cctype>

namespace au {

uint32_t fourcc(std::string_view code) {
    if (code.size() != 4) {
        return 0;
    }
    uint32_t value = 0;
    for (char c : code) {
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over
        // the bytes already packed.
        value = (value << 8) | static_cast<unsigned char>(c);
    }
    return value;
}

std::string fourccToString(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(code >> (24 - 8 * i));
        if (!std::isprint(c)) {
            return std::to_string(code);
        }
        text[i] = static_cast<char>(c);
    }
    return "'" + text + "'";
}

} // namespace au
