#pragma once

#include <cstdint>
#include <string>

namespace au {

// Unit types.
constexpr uint32_t kTypeOutput = 0x61756f75;          // 'auou'
constexpr uint32_t kTypeMixer = 0x61756d78;           // 'aumx'
constexpr uint32_t kTypeFormatConverter = 0x61756663; // 'aufc'
constexpr uint32_t kTypeEffect = 0x61756678;          // 'aufx'
constexpr uint32_t kTypeGenerator = 0x6175676e;       // 'augn'
constexpr uint32_t kManufacturerApple = 0x6170706c;   // 'appl', the built-in units' manufacturer

// What a unit is: type, subtype and manufacturer (four-character codes), flags and a flags mask. As a query, zero
// type, subtype or manufacturer match anything, and only the flag bits in the query's mask are compared.
struct ComponentDescription {
    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;

    // Whether a component registered under this description answers the query.
    bool matches(const ComponentDescription& query) const;
    // "'aufx'/'greq'/'appl'" for logs.
    std::string toString() const;

    bool operator==(const ComponentDescription&) const = default;
};

} // namespace au
