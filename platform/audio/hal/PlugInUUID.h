#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hal {

// A 128-bit identifier of a plug-in type, factory or interface, as its 16 bytes in the order of its text form.
struct PlugInUUID {
    std::array<uint8_t, 16> bytes{};

    // "443ABAB8-E7B3-491A-B985-BEB9187030DB" (either case); nullopt for anything else.
    static std::optional<PlugInUUID> parse(std::string_view text);
    // Upper-case text form.
    std::string toString() const;

    bool operator==(const PlugInUUID&) const = default;
};

// The type every audio-server driver plug-in serves.
inline constexpr PlugInUUID kPlugInTypeUUID{
    {0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB}};
// The driver interface that a plug-in's factory result answers.
inline constexpr PlugInUUID kPlugInDriverInterfaceUUID{
    {0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, 0xE7, 0xD2, 0x3B, 0x17}};
// The base interface every plug-in object answers.
inline constexpr PlugInUUID kPlugInIUnknownUUID{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

} // namespace hal
