#pragma once

#include "app/media/OVMediaItem.h"

#include "platform/foundation/Url.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace media {
class Asset;
}

// A file opened or dropped from outside, played before (or without) the media store knowing it. It tells what it
// can read from the file itself: its title tag or else its file name, its album and artist tags, its artwork and
// its length. Its identifier is made once per item, or kept from the reference it was made for. Making one opens
// nothing (a picked folder makes thousands on the way): the file is opened on the first question, once, and its tags
// and length are read once. Thread-safe: the requests may come from any queue.
class OVFinderMediaItem : public OVMediaItem {
public:
    // A new identifier for the file.
    explicit OVFinderMediaItem(fnd::Url url);
    // The item a reference named earlier; an empty identifier makes a new one.
    OVFinderMediaItem(fnd::Url url, std::string identifier);

    static std::shared_ptr<OVFinderMediaItem> make(const std::string& path, std::string identifier = {});

    const fnd::Url& mediaURL() const { return mediaURL_; }

    std::string identifier() const override { return identifier_; }
    // The title tag, else the file's name with its extension.
    std::string name() const override;
    std::string title() const { return name(); }
    OVMediaContentType mediaType() const override;
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeLocal; }
    std::optional<std::string> albumName() const override;
    std::optional<std::string> artistName() const override;

    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override;
    // Whether a file is at the path now; answered at once.
    void requestAvailability(std::function<void(bool)> completion) override;
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override;
    void requestDuration(std::function<void(double)> completion) override;

    // The file as an asset, made on first use and kept.
    std::shared_ptr<media::Asset> ensureAsset() const;

private:
    struct Tags {
        std::optional<std::string> title;
        std::optional<std::string> album;
        std::optional<std::string> artist;
        double duration = 0;
        bool hasAudio = false;
        bool hasVideo = false;
    };
    // The file's tags, read once.
    const Tags& tags() const;

    fnd::Url mediaURL_;
    std::string identifier_;
    mutable std::mutex assetMutex_;
    mutable std::shared_ptr<media::Asset> assetObject_;
    mutable std::once_flag tagsRead_;
    mutable Tags tags_;
    std::mutex artworkMutex_;
    std::shared_ptr<ui::Image> artwork_;
};
