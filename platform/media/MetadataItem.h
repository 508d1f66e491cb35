#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

// Where a metadata key comes from: the format-independent common keys, or a format's own tags.
enum class MetadataKeySpace { Common, ID3, iTunes, Vorbis, Other };

// Common keys, spelled as the platform spells them.
inline constexpr const char* kMetadataCommonKeyTitle = "title";
inline constexpr const char* kMetadataCommonKeyAlbumName = "albumName";
inline constexpr const char* kMetadataCommonKeyArtist = "artist";
inline constexpr const char* kMetadataCommonKeyArtwork = "artwork";

// One tag of a file: its key in its key space, the common key it stands for (if any) and its value, text or data.
struct MetadataItem {
    MetadataKeySpace keySpace = MetadataKeySpace::Common;
    std::string key;
    std::string commonKey; // empty when the tag has no common meaning
    std::optional<std::string> stringValue;
    std::vector<uint8_t> dataValue; // artwork: the picture's bytes as stored (never decoded here)

    // The items of a list with a common key, in order.
    static std::vector<MetadataItem> itemsWithCommonKey(const std::vector<MetadataItem>& items,
                                                        const std::string& commonKey);
    bool operator==(const MetadataItem&) const = default;
};

} // namespace media
