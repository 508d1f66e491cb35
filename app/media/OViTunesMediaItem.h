#pragma once

#include "app/media/OVMediaItem.h"
#include "platform/media/MusicLibrary.h"

#include <memory>

// One song of the user's Music library (source 4), around the library's own record of it. Its identifier is the
// record's persistent ID in decimal, so it stays the same across reads of the library. Immutable: the requests
// answer at once, on the calling thread, from any thread.
class OViTunesMediaItem : public OVMediaItem {
public:
    explicit OViTunesMediaItem(media::LibraryMediaItem item);
    static std::shared_ptr<OViTunesMediaItem> make(media::LibraryMediaItem item);

    // The filter every song list of the library passes: a song, not in the cloud, not protected, with a file.
    static bool isPlayableSong(const media::LibraryMediaItem& item);

    const media::LibraryMediaItem& iTunesMediaItem() const { return item_; }

    std::string identifier() const override;
    std::string name() const override { return item_.title; }
    // Song 0; movie and music video 1; anything else 2.
    OVMediaContentType mediaType() const override;
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeITunes; }
    // None when the record has no album title or artist name.
    std::optional<std::string> albumName() const override;
    std::optional<std::string> artistName() const override;

    // The record's picture when it has one that decodes; else none.
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override;
    // False without a location or for a cloud song; else whether a regular file is there now.
    void requestAvailability(std::function<void(bool)> completion) override;
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override;
    // The record's length in seconds, fractions kept.
    void requestDuration(std::function<void(double)> completion) override;

private:
    const media::LibraryMediaItem item_;
};
