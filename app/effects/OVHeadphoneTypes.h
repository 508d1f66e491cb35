#pragma once

#include <cstdint>
#include <optional>

// The kind of headphone or speaker in use, stored per device profile.
enum class OVHeadphoneTypes : int64_t {
    eOnEar = 0,
    eOverEar = 1,
    eInCanal = 2,
    eInEar = 3,
    eBluetooth = 4,
    systemSpeakers = 5,
    externalSpeakers = 6,
    usbSpeakers = 7,
    eAirpods = 8,
    eBeats = 9,
};

// None outside 0-9.
inline std::optional<OVHeadphoneTypes> headphoneTypeFromRawValue(int64_t rawValue) {
    if (rawValue < 0 || rawValue > 9) {
        return std::nullopt;
    }
    return static_cast<OVHeadphoneTypes>(rawValue);
}
