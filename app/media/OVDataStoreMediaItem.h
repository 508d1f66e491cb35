#pragma once

#include "app/media/OVMediaItem.h"
#include "platform/foundation/Url.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace media {
class Asset;
}
namespace store {
class ManagedObject;
}
namespace ui {
class Image;
}

// The media item of one stored "OVMedia". The coordinator's pool makes one per identifier, so everything that
// shows or plays a stored track shares this object and its caches: the play URL, duration and artwork are found
// once per run and never refreshed (a changed file is seen by a new item only).
//
// Threads: used from any thread. Completions run on the calling thread, on the high-resolution loader's queue or on
// the asset's loading queue; callers that touch views move to the main queue themselves. Background handlers hold
// the item weakly and store nothing into an item that is gone.
class OVDataStoreMediaItem : public OVMediaItem {
public:
    using AssetDetailsHandler = std::function<void(std::shared_ptr<ui::Image>, double)>;
    using AssetDetailsLoader = std::function<void(const fnd::Url&, AssetDetailsHandler)>;

    explicit OVDataStoreMediaItem(std::shared_ptr<store::ManagedObject> media);
    ~OVDataStoreMediaItem() override;

    std::shared_ptr<store::ManagedObject> media() const { return media_; }

    // Reads a high-resolution file's duration (0 without a reader) and artwork (none) through the high-resolution
    // player on a global queue, and calls the handler there. Returns at once.
    static void loadAssetDetailsAsync(const fnd::Url& url, AssetDetailsHandler handler);
    // What the items call for high-resolution files; empty restores loadAssetDetailsAsync (tests count the calls).
    static void setAssetDetailsLoader(AssetDetailsLoader loader);

    std::string identifier() const override;
    std::string name() const override;
    OVMediaContentType mediaType() const override;
    OVMusicDataStoreType mediaSource() const override;
    std::optional<std::string> albumName() const override;
    std::optional<std::string> artistName() const override;

    // Several completions for a file with several pictures: one per picture, none for one that does not decode.
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override;
    // Whether a regular file is at the play URL's path now.
    void requestAvailability(std::function<void(bool)> completion) override;
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override;
    // 0 until one of the other requests has found the play URL.
    void requestDuration(std::function<void(double)> completion) override;

private:
    std::optional<fnd::Url> resolvedURL();
    bool isHighResolutionFile(const fnd::Url& url) const;
    void loadDetails(const fnd::Url& url, std::function<void(std::shared_ptr<ui::Image>, double)> then);
    std::optional<std::string> text(const char* key) const;

    const std::shared_ptr<store::ManagedObject> media_;
    // The caches, filled from background handlers as well.
    mutable std::mutex mutex_;
    std::shared_ptr<media::Asset> assetObject_;
    std::optional<double> duration_;
    std::shared_ptr<ui::Image> artworkImage_;
    std::optional<fnd::Url> mediaUrl_;
    mutable std::optional<std::string> mediaId_;
};
