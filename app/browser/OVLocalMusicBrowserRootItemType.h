#pragma once

#include <cstdint>
#include <optional>

// What a row of the local library's section stands for. Only `source` (the section's header) is given today; the
// others keep their stored numbers.
enum class OVLocalMusicBrowserRootItemType : int16_t {
    source = 0,
    smartPlaylist = 1,
    playlistSection = 2,
    playlist = 3
};

// None for a number that names no type.
inline std::optional<OVLocalMusicBrowserRootItemType> localMusicBrowserRootItemTypeFromRaw(int64_t raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<OVLocalMusicBrowserRootItemType>(raw);
}
