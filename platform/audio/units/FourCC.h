#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace au {

// A four-character code as a 32-bit number: the first character in the most significant byte, so that
// fourcc("aufx") == 0x61756678.
constexpr uint32_t fourcc(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// The same for a run-time string; strings of other lengths yield 0.
uint32_t fourcc(std::string_view code);

// "'aufx'" when all four bytes are printable, else the number in decimal; for logs.
std::string fourccToString(uint32_t code);

} // namespace au
