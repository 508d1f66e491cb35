#pragma once

#include <cstdint>
#include <optional>

// The kinds of equalizer preset, stored as 16-bit numbers.
enum class OVEQPresetType : int16_t {
    factory = 0,
    // The computer's own preset and the game preset.
    systemSpecific = 1,
    user = 2,
    // A preset being edited; never stored.
    editing = 3,
    // Valid, but nothing writes it.
    reserved = 4,
    imported = 5,
};

// The type of a raw value 0 to 5; none for any other value.
inline std::optional<OVEQPresetType> presetTypeFromRawValue(int64_t raw) {
    if (raw < 0 || raw > 5) {
        return std::nullopt;
    }
    return static_cast<OVEQPresetType>(raw);
}
