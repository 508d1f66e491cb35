/*
 * Declares a media item whose answers a test can predict from its identifier. The setters shape
 * what later calls return, and a counter shows whether the code under test asked for the play URL.
 */
#pragma once

#include "app/media/OVMediaItem.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace media::test {

// A media item of any identifier for the store's writers: a file URL under /music, answered at once or, like an
// item that looks its file up first, from another thread a moment later.
class MediaTestItem : public OVMediaItem {
public:
    // AtOnce runs the completion before requestPlayURL returns; FromAnotherThread runs it on a
    // detached thread, so the completion must be able to run there.
    enum class Answer { AtOnce, FromAnotherThread };

    // An empty name is replaced by the identifier.
    explicit MediaTestItem(std::string identifier, std::string name = {},
                           OVMusicDataStoreType source = OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    // Takes no source, so the item has the constructor's default, the local one.
    static std::shared_ptr<MediaTestItem> make(std::string identifier, std::string name = {});

    // "file:///music/<identifier>.mp3".
    static std::string playUrlFor(const std::string& identifier);

    void setAnswer(Answer answer) { answer_ = answer; }
    void setAlbumName(std::optional<std::string> album) { album_ = std::move(album); }
    void setArtistName(std::optional<std::string> artist) { artist_ = std::move(artist); }
    // Counts requests when they are made, not when answered, so it can read 1 before the
    // completion has run.
    int playUrlRequests() const { return playUrlRequests_.load(); }

    std::string identifier() const override { return identifier_; }
    std::string name() const override { return name_; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return source_; }
    std::optional<std::string> albumName() const override { return album_; }
    std::optional<std::string> artistName() const override { return artist_; }
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override;
    void requestAvailability(std::function<void(bool)> completion) override;
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override;
    void requestDuration(std::function<void(double)> completion) override;

private:
    std::string identifier_;
    // Must stay declared after identifier_, which the constructor reads to fill it.
    std::string name_;
    OVMusicDataStoreType source_;
    std::optional<std::string> album_;
    std::optional<std::string> artist_;
    Answer answer_ = Answer::AtOnce;
    std::atomic<int> playUrlRequests_{0};
};

} // namespace media::test
