#pragma once

#include <cstdint>
#include <optional>

// Where an item or a collection comes from. Stored as the 16-bit raw value; 1 and 2 are valid values that nothing
// produces.
enum class OVMusicDataStoreType : int16_t {
    OVMusicDataStoreTypeLocal = 0,
    OVMusicDataStoreTypeRadio = 3,
    OVMusicDataStoreTypeITunes = 4,
};

// The source for a raw value in 0...4; none for any other value.
inline std::optional<OVMusicDataStoreType> musicDataStoreTypeFromRaw(int64_t raw) {
    if (raw < 0 || raw > 4) {
        return std::nullopt;
    }
    return static_cast<OVMusicDataStoreType>(raw);
}

inline int16_t rawValue(OVMusicDataStoreType type) { return static_cast<int16_t>(type); }

// What a media item holds.
enum class OVMediaContentType : uint8_t { audio = 0, video = 1, other = 2 };

// The kind of store item an operation works on.
enum class OVMusicLocalStoreItemType : int16_t {
    OVMusicLocalStoreItemTypePlaylist = 0,
    OVMusicLocalStoreItemTypeMediaItem = 1,
};

// The kind for a raw value of 0 or 1; none for any other value.
inline std::optional<OVMusicLocalStoreItemType> musicLocalStoreItemTypeFromRaw(int64_t raw) {
    if (raw != 0 && raw != 1) {
        return std::nullopt;
    }
    return static_cast<OVMusicLocalStoreItemType>(raw);
}
