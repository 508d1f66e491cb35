/*
 * Draws random bytes, integers and UUIDs from libsodium. uuidString() shapes 16 bytes taken from
 * bytes(), while integer() draws for itself. Both bytes() and integer() call ensureSodium() before
 * they touch a libsodium generator, and a new drawing method has to do the same.
 */
#include "platform/security/Random.h"

#include "platform/foundation/Precondition.h"
#include "platform/security/SodiumInit.h"

#include <sodium.h>

#include <cstdio>

namespace sec {

fnd::Data Random::bytes(size_t count) {
    ensureSodium();
    fnd::Data data(count);
    if (count > 0) {
        randombytes_buf(data.data(), count);
    }
    return data;
}

int64_t Random::integer(int64_t low, int64_t high) {
    ORVO_PRECONDITION(low <= high, "a range whose low end is not above its high end");
    ensureSodium();
    // Unsigned subtraction wraps, so the distance is right even where high - low would overflow
    // int64_t. For -5 and 5 it is 10; randombytes_uniform(11) then yields 0 to 10, which gives -5
    // to 5.
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    if (span < UINT32_MAX) {
        return low + static_cast<int64_t>(randombytes_uniform(static_cast<uint32_t>(span + 1)));
    }
    // Wider spans: draw 64 bits and reject the top partial range so every value stays equally likely.
    const uint64_t range = span + 1; // 0 when the span is the whole 64-bit range
    uint64_t draw = 0;
    if (range == 0) {
        randombytes_buf(&draw, sizeof draw);
        return static_cast<int64_t>(static_cast<uint64_t>(low) + draw);
    }
    // A multiple of range: for range 2^32 it is 2^64 - 2^32. It is more than half of the 64-bit
    // span for every range, so the loop rarely repeats for long.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
    do {
        randombytes_buf(&draw, sizeof draw);
    } while (draw >= limit);
    return static_cast<int64_t>(static_cast<uint64_t>(low) + draw % range);
}

std::string Random::uuidString() {
    fnd::Data raw = bytes(16);
    // Keeps the low four random bits and fixes the high four: 0xB7 becomes 0x47.
    raw[6] = static_cast<uint8_t>((raw[6] & 0x0F) | 0x40); // version 4
    raw[8] = static_cast<uint8_t>((raw[8] & 0x3F) | 0x80); // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", raw[0],
                  raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7], raw[8], raw[9], raw[10], raw[11], raw[12],
                  raw[13], raw[14], raw[15]);
    return text;
}

} // namespace sec
