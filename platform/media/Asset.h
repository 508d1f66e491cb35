#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"
#include "platform/media/MetadataItem.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace media {

enum class MediaType { Audio, Video };

// One stream of a file, as the asset lists it.
struct AssetTrack {
    MediaType mediaType = MediaType::Audio;
    double sampleRate = 0;          // audio
    uint32_t channels = 0;          // audio
    uint32_t bitsPerChannel = 0;    // PCM and lossless audio; 0 for lossy
    bool isAttachedPicture = false; // a video track that is a file's artwork
};

// A media file by URL. Making one reads nothing (one is made per dropped file on the main thread); the file is
// opened when something is asked: metadata loading (asynchronous, completed on a background queue), or the
// synchronous duration and tracks. Whatever FFmpeg reads is accepted. Tags and pictures are bounded in size and
// count; artwork is handed on as the bytes stored, never decoded here. Thread-safe.
class Asset : public std::enable_shared_from_this<Asset> {
public:
    static constexpr const char* kErrorDomain = "media.Asset";
    // Largest picture and tag text taken from a file; larger ones are left out.
    static constexpr size_t kMaximumArtworkBytes = 16u << 20;
    static constexpr size_t kMaximumTextBytes = 64u << 10;
    static constexpr size_t kMaximumItems = 256;

    static std::shared_ptr<Asset> assetWithURL(const fnd::Url& url);
    // File-name extensions of the audio files the layer plays, lower case, without dots.
    static const std::vector<std::string>& audioFileExtensions();

    const fnd::Url& url() const { return url_; }

    // Reads the file's tags on a background queue and calls the completion there, with an error when the file
    // cannot be read. Later calls complete at once with the first outcome.
    void loadCommonMetadata(std::function<void(const fnd::Status&)> completion);
    // The same, on the calling thread.
    fnd::Status loadMetadataNow();
    bool isMetadataLoaded() const;

    // After loading: the common items (title, albumName, artist, artwork) and every item in its own key space.
    std::vector<MetadataItem> commonMetadata() const;
    std::vector<MetadataItem> metadataForKeySpace(MetadataKeySpace space) const;
    std::optional<std::string> title() const;
    std::optional<std::string> albumName() const;
    std::optional<std::string> artist() const;
    std::optional<std::vector<uint8_t>> artworkData() const;

    // Seconds, 0 when unknown or unreadable (reads the file on first use).
    double durationSeconds();
    std::vector<AssetTrack> tracksWithMediaType(MediaType type);

private:
    explicit Asset(fnd::Url url) : url_(std::move(url)) {}
    fnd::Status loadLocked();

    const fnd::Url url_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    std::optional<fnd::Error> failure_;
    std::vector<MetadataItem> items_;
    double duration_ = 0;
    std::vector<AssetTrack> tracks_;
};

} // namespace media
