#pragma once

#include "app/media/OVMediaItem.h"
#include "app/radio/RadioLineDisplayObject.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace net {
class HttpSession;
}

// A station: listed, queued and played like any other media item. Its stream address is asked of the service at
// play time (the catalogue gives only the permalink); its logo is fetched on demand, off the main thread, within
// caps, because the address is whatever the service sent. Made and used on the main thread except
// `requestArtwork`.
class Radio : public RadioLineDisplayObject, public OVMediaItem {
public:
    // A logo bigger than this, or slower than the time-out, gives no picture.
    static constexpr size_t kMaximumLogoBytes = 2 * 1024 * 1024;
    static constexpr double kLogoTimeoutSeconds = 10.0;

    using RadioLineDisplayObject::RadioLineDisplayObject;
    static std::shared_ptr<Radio> make(const fnd::Value& json) { return std::make_shared<Radio>(json); }

    // The data-store item: the permalink is the identifier.
    std::string identifier() const override { return permalink(); }
    std::string name() const override { return RadioLineDisplayObject::name(); }
    bool isCollection() const override { return false; }

    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeRadio; }
    std::optional<std::string> albumName() const override { return radioDescription(); }
    std::optional<std::string> artistName() const override { return radioDescription(); }

    // Blocks for the download, on the calling thread, which must not be the main thread; the completion runs
    // there before the call returns. None for an address that is not absolute http(s), a failed or over-size
    // download, or data that is not a picture.
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override;
    // A station is always offered; whether it plays is the stream's business.
    void requestAvailability(std::function<void(bool)> completion) override;
    // Asks the service for the station's streams (main thread; answers on the main thread) and gives the first
    // stream's address when it is an absolute http or https address, else none.
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override;
    void requestDuration(std::function<void(double)> completion) override;

    // The session logos are fetched through; tests hand in their own. None: a session of the program's own.
    static void setArtworkSession(std::shared_ptr<net::HttpSession> session);
};
