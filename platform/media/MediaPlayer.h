#pragma once

#include "platform/media/MediaTime.h"
#include "platform/media/PlayerItem.h"

#include <memory>

namespace media {

// Plays a player item on the default output at the item's own rate: play, pause, seek, current time. When the
// item's audio mix names a processing tap, every block of the track's audio goes through it on the render thread
// (prepared with the largest block and the processing format before playback, unprepared when the item goes);
// what the tap leaves in the buffers is what plays. Main thread only.
class MediaPlayer {
public:
    static std::unique_ptr<MediaPlayer> playerWithPlayerItem(std::shared_ptr<PlayerItem> item);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }
    // Stops the current item and takes the new one (which may be null).
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item);

    // Plays a ready item from where it stands; false when there is no ready item or the output cannot start.
    bool play();
    void pause();
    float rate() const { return playing_ ? 1.0f : 0.0f; }
    // Moves to the time (clamped to the item), keeping play or pause.
    bool seekToTime(const MediaTime& time);
    // Invalid without an item.
    MediaTime currentTime() const;
    MediaTime duration() const { return item_ ? item_->duration() : MediaTime::invalid(); }

private:
    struct Chain;
    MediaPlayer() = default;
    bool buildChain();
    void teardown();

    std::shared_ptr<PlayerItem> item_;
    std::unique_ptr<Chain> chain_;
    bool playing_ = false;
};

} // namespace media
