/*
 * A media item that answers from the file behind its URL. Construction stores only the URL and an
 * identifier; the asset is made under a lock when first needed. Name, type, album, artist and
 * duration all go through one shared reading of the tags, so the first of these questions may
 * block on the file and later ones do not. Artwork takes a separate path, through the asset's
 * callback, and is cached under its own lock. Availability and the play URL need only the URL and
 * never make the asset.
 */
#include "app/media/OVFinderMediaItem.h"

#include "platform/media/Asset.h"
#include "platform/media/MetadataItem.h"
#include "platform/ui/Image.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace {

// A fresh identifier in the usual 8-4-4-4-12 form (version 4, random).
std::string makeUniqueIdentifier() {
    // All items share this generator, and a standard engine may not be used from several threads
    // at once, so both halves are drawn under the lock.
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    uint64_t high = 0;
    uint64_t low = 0;
    {
        std::lock_guard lock(mutex);
        high = generator();
        low = generator();
    }
    // The first digit of the third group becomes 4 and the top two bits of the fourth become
    // binary 10. A fourth group starting with F (1111) is cleared to 0011 and then set to 1011, so
    // it starts with B.
    high = (high & ~uint64_t{0xF000}) | uint64_t{0x4000};
    low = (low & ~(uint64_t{0xC} << 60)) | (uint64_t{0x8} << 60);
    // 32 digits, 4 hyphens and the terminating zero make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

std::string lastPathComponent(const fnd::Url& url) {
    const std::string path = url.path();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

OVFinderMediaItem::OVFinderMediaItem(fnd::Url url) : OVFinderMediaItem(std::move(url), {}) {}

OVFinderMediaItem::OVFinderMediaItem(fnd::Url url, std::string identifier)
    : mediaURL_(std::move(url)), identifier_(identifier.empty() ? makeUniqueIdentifier() : std::move(identifier)) {}

std::shared_ptr<OVFinderMediaItem> OVFinderMediaItem::make(const std::string& path, std::string identifier) {
    return std::make_shared<OVFinderMediaItem>(fnd::Url::fileURLWithPath(path), std::move(identifier));
}

std::shared_ptr<media::Asset> OVFinderMediaItem::ensureAsset() const {
    // The lock covers both the check and the creation, so threads asking at the same time get one
    // and the same asset.
    std::lock_guard lock(assetMutex_);
    if (!assetObject_) {
        assetObject_ = media::Asset::assetWithURL(mediaURL_);
    }
    return assetObject_;
}

const OVFinderMediaItem::Tags& OVFinderMediaItem::tags() const {
    // Concurrent callers wait here until the first has filled the tags. Nothing writes them
    // afterwards, which is why a reference can be returned without a lock. A failed load is not
    // tried again.
    std::call_once(tagsRead_, [this] {
        const std::shared_ptr<media::Asset> asset = ensureAsset();
        // A file that cannot be read has no tags; its name still titles it.
        if (asset->loadMetadataNow().ok()) {
            tags_.title = asset->title();
            tags_.album = asset->albumName();
            tags_.artist = asset->artist();
        }
        tags_.duration = asset->durationSeconds();
        tags_.hasAudio = !asset->tracksWithMediaType(media::MediaType::Audio).empty();
        tags_.hasVideo = !asset->tracksWithMediaType(media::MediaType::Video).empty();
    });
    return tags_;
}

std::string OVFinderMediaItem::name() const {
    // An empty title tag counts as missing, so "/m/a.mp3" is then called "a.mp3".
    if (const std::optional<std::string>& title = tags().title; title && !title->empty()) {
        return *title;
    }
    return lastPathComponent(mediaURL_);
}

OVMediaContentType OVFinderMediaItem::mediaType() const {
    // Audio is asked first, so a file with both kinds of track counts as audio; one with neither
    // is "other".
    if (tags().hasAudio) {
        return OVMediaContentType::audio;
    }
    return tags().hasVideo ? OVMediaContentType::video : OVMediaContentType::other;
}

std::optional<std::string> OVFinderMediaItem::albumName() const {
    return tags().album;
}

std::optional<std::string> OVFinderMediaItem::artistName() const {
    return tags().artist;
}

void OVFinderMediaItem::requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) {
    {
        std::lock_guard lock(artworkMutex_);
        if (artwork_) {
            completion(artwork_);
            return;
        }
    }
    const std::shared_ptr<media::Asset> asset = ensureAsset();
    std::weak_ptr<OVDataStoreItem> weak = weak_from_this();
    // The closure keeps the asset alive for reading its metadata but holds the item only weakly,
    // so a pending load does not prolong the item's life. If the item is gone, the picture is
    // still delivered, just not cached.
    asset->loadCommonMetadata([asset, weak, completion = std::move(completion)](const fnd::Status&) {
        const std::vector<media::MetadataItem> artwork =
            media::MetadataItem::itemsWithCommonKey(asset->commonMetadata(), media::kMetadataCommonKeyArtwork);
        if (artwork.empty()) {
            completion(nullptr);
            return;
        }
        // One answer per picture entry; the last picture that decodes is the one kept.
        for (const media::MetadataItem& entry : artwork) {
            std::shared_ptr<ui::Image> image;
            // An entry without data, or one that does not decode, is answered with null. Three
            // entries with a bad second give picture, null, picture, and the third is kept; a
            // later request then gets that one alone.
            if (!entry.dataValue.empty()) {
                if (fnd::Expected<std::shared_ptr<ui::Image>> decoded = ui::Image::fromData(entry.dataValue)) {
                    image = *decoded;
                }
            }
            if (image) {
                if (auto self = std::static_pointer_cast<OVFinderMediaItem>(weak.lock())) {
                    std::lock_guard lock(self->artworkMutex_);
                    self->artwork_ = image;
                }
            }
            completion(std::move(image));
        }
    });
}

void OVFinderMediaItem::requestAvailability(std::function<void(bool)> completion) {
    // A URL that is not a file URL leaves the path empty and so counts as unavailable. The error
    // code overload makes a failed lookup answer false instead of throwing.
    const std::string path = mediaURL_.isFileURL() ? mediaURL_.path() : std::string();
    std::error_code error;
    completion(!path.empty() && std::filesystem::exists(path, error));
}

void OVFinderMediaItem::requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) {
    completion(mediaURL_.absoluteString().empty() ? std::nullopt : std::optional<fnd::Url>(mediaURL_));
}

void OVFinderMediaItem::requestDuration(std::function<void(double)> completion) {
    completion(tags().duration);
}
