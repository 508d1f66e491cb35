/*
 * Serves the texts, play URL, availability, artwork and duration of one stored track. Texts are
 * read from the managed object on each call, while the URL, duration and artwork are kept in
 * members guarded by `mutex_`. Artwork and duration take one of two paths: local files with a
 * high-resolution extension go through a replaceable loader that yields both at once, and other
 * files go through media::Asset. Requests for artwork, availability and the play URL resolve the
 * URL themselves; the duration request relies on one of them having done so. Completions are
 * called with the mutex released, since they may call back into the item.
 */
#include "app/media/OVDataStoreMediaItem.h"

#include "app/core/OVUtilities.h"
#include "engine/players/OrvoHighResFilePlayerInterface.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/Asset.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <vector>

namespace {

constexpr const char* kIdentifierKey = "identifier";
constexpr const char* kNameKey = "name";
constexpr const char* kAlbumNameKey = "albumName";
constexpr const char* kArtistNameKey = "artistName";
constexpr const char* kMediaSourceKey = "mediaSource";
constexpr const char* kPlayUrlKey = "playUrl";

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
std::mutex& loaderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty until setAssetDetailsLoader() fills it. Both functions that touch it hold loaderMutex()
// while they do.
OVDataStoreMediaItem::AssetDetailsLoader& installedLoader() {
    static OVDataStoreMediaItem::AssetDetailsLoader loader;
    return loader;
}

// Returns a copy, so the caller runs the loader after the lock is released and a replacement made
// meanwhile does not affect a call under way.
OVDataStoreMediaItem::AssetDetailsLoader currentLoader() {
    std::lock_guard lock(loaderMutex());
    if (installedLoader()) {
        return installedLoader();
    }
    return &OVDataStoreMediaItem::loadAssetDetailsAsync;
}

// No bytes and bytes that do not decode both give null; callers need not tell them apart.
std::shared_ptr<ui::Image> imageFrom(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    fnd::Expected<std::shared_ptr<ui::Image>> image = ui::Image::fromData(bytes);
    return image ? *image : nullptr;
}

} // namespace

OVDataStoreMediaItem::OVDataStoreMediaItem(std::shared_ptr<store::ManagedObject> media) : media_(std::move(media)) {}

OVDataStoreMediaItem::~OVDataStoreMediaItem() = default;

void OVDataStoreMediaItem::loadAssetDetailsAsync(const fnd::Url& url, AssetDetailsHandler handler) {
    // The block outlives this call, so it holds its own copies of the URL and the handler. Opening
    // the reader inside it keeps file access off the calling thread.
    fnd::DispatchQueue::global(fnd::QoS::Default)->async([url, handler = std::move(handler)] {
        const auto reader = OrvoHighResPlayerDuration::initWithPlayerItemURL(url, OVUtilities::isAppleSiliconSystem());
        const double duration = reader ? reader->duration() : 0;
        std::shared_ptr<ui::Image> image = reader ? reader->albumArtImage() : nullptr;
        if (handler) {
            handler(std::move(image), duration);
        }
    });
}

void OVDataStoreMediaItem::setAssetDetailsLoader(AssetDetailsLoader loader) {
    std::lock_guard lock(loaderMutex());
    installedLoader() = std::move(loader);
}

std::optional<std::string> OVDataStoreMediaItem::text(const char* key) const {
    if (!media_) {
        return std::nullopt;
    }
    const fnd::Value value = media_->value(key);
    if (const std::string* text = value.asString()) {
        return *text;
    }
    return std::nullopt;
}

// Remembers the last identifier read, so the item keeps its key if the object later stops giving
// one. Before any was read the answer is empty.
std::string OVDataStoreMediaItem::identifier() const {
    std::optional<std::string> stored = text(kIdentifierKey);
    std::lock_guard lock(mutex_);
    if (stored) {
        mediaId_ = std::move(stored);
    }
    return mediaId_.value_or(std::string());
}

std::string OVDataStoreMediaItem::name() const {
    return text(kNameKey).value_or(std::string());
}

OVMediaContentType OVDataStoreMediaItem::mediaType() const {
    return OVMediaContentType::audio;
}

OVMusicDataStoreType OVDataStoreMediaItem::mediaSource() const {
    if (!media_) {
        return OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
    }
    // The store writes only valid sources; anything else counts as a local file.
    return musicDataStoreTypeFromRaw(media_->value(kMediaSourceKey).intValue())
        .value_or(OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
}

std::optional<std::string> OVDataStoreMediaItem::albumName() const {
    return text(kAlbumNameKey);
}

std::optional<std::string> OVDataStoreMediaItem::artistName() const {
    return text(kArtistNameKey);
}

// Parses the stored string on first need and keeps the result. A missing or unparsable string is
// not remembered, so the next call tries again. The lock is dropped while parsing; if two threads
// get that far together, both parse and the later write stays.
std::optional<fnd::Url> OVDataStoreMediaItem::resolvedURL() {
    {
        std::lock_guard lock(mutex_);
        if (mediaUrl_) {
            return mediaUrl_;
        }
    }
    // The store keeps the URL's absolute string; bookmarks are never made in this edition.
    const std::optional<std::string> playUrl = text(kPlayUrlKey);
    if (!playUrl) {
        return std::nullopt;
    }
    std::optional<fnd::Url> url = fnd::Url::parse(*playUrl);
    if (url) {
        std::lock_guard lock(mutex_);
        mediaUrl_ = url;
    }
    return url;
}

bool OVDataStoreMediaItem::isHighResolutionFile(const fnd::Url& url) const {
    return mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeLocal &&
           OVUtilities::isHighResMediaFile(url.pathExtension());
}

// Runs the loader and fills both caches before passing the answer on. The duration is stored even
// when it is 0, because its presence is what tells requestArtwork() that the loader has answered.
// An item not owned by a shared_ptr has an empty weak pointer: nothing is cached then, but `then`
// still runs.
void OVDataStoreMediaItem::loadDetails(const fnd::Url& url,
                                       std::function<void(std::shared_ptr<ui::Image>, double)> then) {
    std::weak_ptr<OVDataStoreItem> weak = weak_from_this();
    currentLoader()(url, [weak, then = std::move(then)](std::shared_ptr<ui::Image> image, double duration) {
        if (auto self = std::static_pointer_cast<OVDataStoreMediaItem>(weak.lock())) {
            // Declared after `self`, so the lock is released before `self`, which may be the last
            // owner of the item and its mutex. It is also gone before `then` runs.
            std::lock_guard lock(self->mutex_);
            self->duration_ = duration;
            if (image) {
                self->artworkImage_ = image;
            }
        }
        then(std::move(image), duration);
    });
}

// Tries the kept image first, then the loader for high-resolution files, then the file's own
// metadata. The first two answer once; the last answers once per artwork entry, or once with none
// if there are no entries.
void OVDataStoreMediaItem::requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) {
    std::shared_ptr<ui::Image> cached;
    {
        std::lock_guard lock(mutex_);
        cached = artworkImage_;
    }
    if (cached) {
        completion(std::move(cached));
        return;
    }
    const std::optional<fnd::Url> url = resolvedURL();
    if (!url) {
        completion(nullptr);
        return;
    }
    if (isHighResolutionFile(*url)) {
        bool detailsKnown = false;
        {
            std::lock_guard lock(mutex_);
            // Duration and artwork come from one loader call: with the duration known, so is the artwork.
            detailsKnown = duration_.has_value();
            cached = artworkImage_;
        }
        if (detailsKnown) {
            completion(std::move(cached));
            return;
        }
        loadDetails(*url, [completion = std::move(completion)](std::shared_ptr<ui::Image> image, double) {
            completion(std::move(image));
        });
        return;
    }
    const std::shared_ptr<media::Asset> asset = media::Asset::assetWithURL(*url);
    std::weak_ptr<OVDataStoreItem> weak = weak_from_this();
    // The handler holds the asset because it reads the metadata from it after loading. The status
    // is ignored: a load that brings no artwork entries ends in the single empty answer below.
    asset->loadCommonMetadata([asset, weak, completion = std::move(completion)](const fnd::Status&) {
        const std::vector<media::MetadataItem> artwork =
            media::MetadataItem::itemsWithCommonKey(asset->commonMetadata(), media::kMetadataCommonKeyArtwork);
        if (artwork.empty()) {
            completion(nullptr);
            return;
        }
        // Pictures of every tag kind count (ID3, MP4, FLAC and Vorbis comments alike); one that does not decode
        // answers none and leaves an image found before in place.
        for (const media::MetadataItem& entry : artwork) {
            std::shared_ptr<ui::Image> image = imageFrom(entry.dataValue);
            if (image) {
                if (auto self = std::static_pointer_cast<OVDataStoreMediaItem>(weak.lock())) {
                    std::lock_guard lock(self->mutex_);
                    // With several decodable pictures the last one stays, and later requests get
                    // that one alone.
                    self->artworkImage_ = image;
                }
            }
            completion(std::move(image));
        }
    });
}

void OVDataStoreMediaItem::requestAvailability(std::function<void(bool)> completion) {
    const std::optional<fnd::Url> url = resolvedURL();
    if (!url || !url->isFileURL()) {
        completion(false);
        return;
    }
    const std::string path = url->path();
    // The overload with an error code reports a failed lookup as false where the other would
    // throw.
    std::error_code error;
    completion(!path.empty() && std::filesystem::is_regular_file(path, error));
}

void OVDataStoreMediaItem::requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) {
    completion(resolvedURL());
}

// Answers from the cache, else from the loader or the asset. The 0 given while the URL is unknown
// is not stored, so a later call can still find the real duration.
void OVDataStoreMediaItem::requestDuration(std::function<void(double)> completion) {
    std::optional<double> cached;
    std::optional<fnd::Url> url;
    {
        std::lock_guard lock(mutex_);
        cached = duration_;
        url = mediaUrl_;
    }
    if (cached) {
        completion(*cached);
        return;
    }
    // The URL is not resolved here: the player's play-URL request finds it first.
    if (!url) {
        completion(0);
        return;
    }
    if (isHighResolutionFile(*url)) {
        loadDetails(*url, [completion = std::move(completion)](std::shared_ptr<ui::Image>, double duration) {
            completion(duration);
        });
        return;
    }
    std::shared_ptr<media::Asset> asset;
    {
        std::lock_guard lock(mutex_);
        // The asset is made once and shared by later calls; the local copy lets the duration be
        // read without holding the mutex.
        if (!assetObject_) {
            assetObject_ = media::Asset::assetWithURL(*url);
        }
        asset = assetObject_;
    }
    const double duration = asset->durationSeconds();
    {
        std::lock_guard lock(mutex_);
        duration_ = duration;
    }
    completion(duration);
}
