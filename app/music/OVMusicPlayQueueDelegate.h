#pragma once

#include "platform/foundation/Url.h"

#include <functional>
#include <memory>

class OVMediaItem;

// What the play queue asks of the music player it feeds. The player lives above this folder (app/director), so the
// queue reaches it only through this interface; the player is the queue's weak delegate. Main thread only.
class OVMusicPlayQueueDelegate {
public:
    virtual ~OVMusicPlayQueueDelegate() = default;

    // The item loaded (or being loaded) in the player; nullptr when none.
    virtual std::shared_ptr<OVMediaItem> activeMediaItem() const = 0;
    virtual void setActiveMediaItem(std::shared_ptr<OVMediaItem> item) = 0;
    // Loads the item's play address into an engine player and starts it when `start` is set. `completion` runs once
    // the item is loaded (never when the address cannot be loaded); `previous` is the item that was active before,
    // which the player announces as changed.
    virtual void loadItem(const fnd::Url& url, std::shared_ptr<OVMediaItem> item, bool start,
                          std::function<void()> completion, std::shared_ptr<OVMediaItem> previous) = 0;
    // Forgets the active item and drops the engine player.
    virtual void resetPlayer() = 0;
    // Moves the engine player's position, when there is one.
    virtual void seekToTime(double seconds) = 0;
    // Whether the player is playing now (a new item then starts whatever the queue's start flag says).
    virtual bool isPlaying() const { return false; }
};
