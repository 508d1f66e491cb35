#pragma once

#include <cstdint>
#include <optional>

// The kind of a radio list: which fetch made it. Stored and compared as the 16-bit raw value.
enum class OVRadioDataStoreItemType : int16_t {
    OVRadioDataStoreItemTypeStation = 0,
    OVRadioDataStoreItemTypeLocal = 1,
    OVRadioDataStoreItemTypeFavorites = 2,
    OVRadioDataStoreItemTypeCountry = 3,
    OVRadioDataStoreItemTypePopular = 4,
    OVRadioDataStoreItemTypeExplore = 5,
    OVRadioDataStoreItemTypeSearch = 6,
};

// The kind for a raw value in 0...6; none for any other value.
inline std::optional<OVRadioDataStoreItemType> radioDataStoreItemTypeFromRaw(int64_t raw) {
    if (raw < 0 || raw > 6) {
        return std::nullopt;
    }
    return static_cast<OVRadioDataStoreItemType>(raw);
}

inline int16_t rawValue(OVRadioDataStoreItemType type) {
    return static_cast<int16_t>(type);
}
