/*
 * Converts one library record into the answers of a media item. Nothing is cached and only the
 * availability check goes to the disk, so it can change between calls while the other answers stay
 * the same. isPlayableSong judges a bare record before an item is made; the constructor applies no
 * such filter, so films and cloud records also have to give sensible answers.
 */
#include "app/media/OViTunesMediaItem.h"

#include "platform/ui/Image.h"

#include <filesystem>
#include <system_error>

OViTunesMediaItem::OViTunesMediaItem(media::LibraryMediaItem item) : item_(std::move(item)) {}

std::shared_ptr<OViTunesMediaItem> OViTunesMediaItem::make(media::LibraryMediaItem item) {
    return std::make_shared<OViTunesMediaItem>(std::move(item));
}

bool OViTunesMediaItem::isPlayableSong(const media::LibraryMediaItem& item) {
    // Asks only that a location is recorded, not that the file exists; requestAvailability looks
    // for the file.
    return item.mediaKind == media::kLibraryMediaKindSong && !item.isCloud && !item.isDRMProtected &&
           item.location.has_value();
}

std::string OViTunesMediaItem::identifier() const {
    return std::to_string(item_.persistentID);
}

OVMediaContentType OViTunesMediaItem::mediaType() const {
    switch (item_.mediaKind) {
    case media::kLibraryMediaKindSong:
        return OVMediaContentType::audio;
    case media::kLibraryMediaKindMovie:
    case media::kLibraryMediaKindMusicVideo:
        return OVMediaContentType::video;
    default:
        return OVMediaContentType::other;
    }
}

std::optional<std::string> OViTunesMediaItem::albumName() const {
    if (item_.albumTitle.empty()) {
        return std::nullopt;
    }
    return item_.albumTitle;
}

std::optional<std::string> OViTunesMediaItem::artistName() const {
    if (item_.artistName.empty()) {
        return std::nullopt;
    }
    return item_.artistName;
}

void OViTunesMediaItem::requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) {
    if (!item_.hasArtworkAvailable || item_.artworkData.empty()) {
        completion(nullptr);
        return;
    }
    auto image = ui::Image::fromData(item_.artworkData);
    // A picture that does not decode ends as null, the same answer as having none.
    completion(image ? *image : nullptr);
}

void OViTunesMediaItem::requestAvailability(std::function<void(bool)> completion) {
    if (!item_.location || item_.isCloud) {
        completion(false);
        return;
    }
    // With an error code a missing file or unreadable folder gives false instead of an exception.
    std::error_code error;
    completion(std::filesystem::is_regular_file(item_.location->path(), error));
}

void OViTunesMediaItem::requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) {
    // Passed on without a check, so a cloud song or a deleted file may still yield a URL.
    completion(item_.location);
}

void OViTunesMediaItem::requestDuration(std::function<void(double)> completion) {
    // Converted before dividing: 61234 milliseconds give 61.234, where integer division would give
    // 61.
    completion(static_cast<double>(item_.totalTime) / 1000.0);
}
