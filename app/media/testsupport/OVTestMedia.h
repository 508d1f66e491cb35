#pragma once

#include "app/media/OVMediaItem.h"
#include "platform/foundation/Url.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace media::test {

// A media item for tests of the store, the queue and the views: a local item that is always available, with every
// value set by the test. Made plainly it is the fixed test item: identifier "1", name "test", no album or artist,
// no play URL, five seconds long, no artwork. Made for an identifier it is a song the store's writers can take: its
// play URL is playUrlFor(identifier). Requests answer at once on the calling thread; the play URL can come from
// another thread a moment later instead, like an item that looks its file up first.
class OVTestMedia : public OVMediaItem {
public:
    enum class Answer { AtOnce, FromAnotherThread };

    OVTestMedia();
    // The name is the identifier unless given.
    explicit OVTestMedia(std::string identifier, std::string name = {});
    static std::shared_ptr<OVTestMedia> make(std::string identifier, std::string name = {});

    // "file:///music/<identifier>.mp3".
    static std::string playUrlFor(const std::string& identifier);

    std::string identifier() const override { return identifier_; }
    std::string name() const override { return name_; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeLocal; }
    std::optional<std::string> albumName() const override { return albumName_; }
    std::optional<std::string> artistName() const override { return artistName_; }

    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override;
    void requestAvailability(std::function<void(bool)> completion) override;
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override;
    void requestDuration(std::function<void(double)> completion) override;

    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    void setName(std::string name) { name_ = std::move(name); }
    void setAlbumName(std::optional<std::string> album) { albumName_ = std::move(album); }
    void setArtistName(std::optional<std::string> artist) { artistName_ = std::move(artist); }
    void setPlayURL(std::optional<fnd::Url> url) { playURL_ = std::move(url); }
    void setDuration(double seconds) { duration_ = seconds; }
    void setArtwork(std::shared_ptr<ui::Image> artwork) { artwork_ = std::move(artwork); }
    void setAnswer(Answer answer) { answer_ = answer; }
    // Equal to any media item with the same identifier (for the plain test item: "1").
    bool isEqual(const std::shared_ptr<OVDataStoreItem>& other) const;
    // How often the play URL was asked for.
    int playUrlRequests() const { return playUrlRequests_.load(); }

private:
    std::string identifier_;
    std::string name_;
    std::optional<std::string> albumName_;
    std::optional<std::string> artistName_;
    std::optional<fnd::Url> playURL_;
    double duration_ = 5;
    std::shared_ptr<ui::Image> artwork_;
    Answer answer_ = Answer::AtOnce;
    std::atomic<int> playUrlRequests_{0};
};

} // namespace media::test
