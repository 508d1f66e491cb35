#pragma once

#include <memory>

class OVMediaItem;

// What the music player asks of the queue it plays from when a track ends. The queue is the player's weak data
// source. Main thread only.
class OVMusicPlayerDataSource {
public:
    virtual ~OVMusicPlayerDataSource() = default;

    // Whether there is something to play after the current item (a repeat mode counts).
    virtual bool canPlayNext() = 0;
    // Steps forward and plays; the new current item, or nullptr when nothing could be played.
    virtual std::shared_ptr<OVMediaItem> playNext() = 0;
};
