#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/media/OVMusicDataStoreType.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fnd {
class Url;
}
namespace ui {
class Image;
}

// Anything the player can play. The requests answer through their completions, on the calling thread or on a
// background thread; a caller that updates a view moves to the main queue itself.
class OVMediaItem : public OVDataStoreItem {
public:
    bool isCollection() const override { return false; }

    virtual OVMediaContentType mediaType() const = 0;
    virtual OVMusicDataStoreType mediaSource() const = 0;
    virtual std::optional<std::string> albumName() const = 0;
    virtual std::optional<std::string> artistName() const = 0;

    virtual void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) = 0;
    // Whether the item's media can be reached now.
    virtual void requestAvailability(std::function<void(bool)> completion) = 0;
    virtual void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) = 0;
    // Seconds; 0 when it cannot be found.
    virtual void requestDuration(std::function<void(double)> completion) = 0;

    // The name the player calls.
    void checkAvailability(std::function<void(bool)> completion) { requestAvailability(std::move(completion)); }
};
