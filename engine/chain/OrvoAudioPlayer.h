#pragma once

#include "engine/chain/OrvoPlayer.h"
#include "platform/foundation/Url.h"

#include <memory>

namespace ui {
class Image;
}

// A player of one media item given by URL. Implementations make themselves with a static
// initWithPlayerItemURL(url) that yields null for an empty URL and reports status 1.
class OrvoAudioPlayer : public OrvoPlayer {
public:
    // Switches to another item, keeping the chain where possible.
    virtual void replacePlayerWithURL(const fnd::Url& url, StatusCompletion completion) = 0;
    virtual double duration() const = 0;
    virtual void seekToTime(double seconds) = 0;
    virtual double currentTime() const = 0;
    // Whether the chain's effects act on this player's sound.
    virtual bool playerWideEffectApplied() const = 0;
    // Optional: the item's artwork.
    virtual std::shared_ptr<ui::Image> albumArtImage() const { return nullptr; }
};
