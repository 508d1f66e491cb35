#pragma once

#include <memory>

class OVDataStoreItem;
class OVMusicPlayerQueue;
class OVRadioMusicQueue;

// The library browser's play request handler: an item the library views ask to play goes to the radio queue when
// it is a station, else to the music queue within the collection it was chosen from. The browser keeps one for its
// lifetime. Main thread only.
class OVPlayExtension {
public:
    // Announced after a play request was handed on, for whoever follows what the library plays. The user info names
    // the item and the collection by identifier.
    static constexpr const char* kPlayTriggerNotification = "OVPlayTriggerNotification";
    static constexpr const char* kPlayItemKey = "OVPlayTriggerNotificationPlayItem";
    static constexpr const char* kPlaylistKey = "OVPlayTriggerNotificationPlaylist";

    // Where a play request went.
    enum class Handoff { none, musicQueue, radioQueue };

    // The library views' play request: the item (a media item) and the collection it was chosen from, if any, go
    // straight to the shared queues; then the request is announced. However many browsers are open, it plays once.
    static Handoff postPlayTrigger(std::shared_ptr<OVDataStoreItem> item, std::shared_ptr<OVDataStoreItem> playlist);

    // Over the shared music and radio queues.
    OVPlayExtension();
    OVPlayExtension(std::shared_ptr<OVMusicPlayerQueue> musicQueue, std::shared_ptr<OVRadioMusicQueue> radioQueue);

    // Hands the item to the queue that plays it; none for a request without a media item.
    Handoff playItem(const std::shared_ptr<OVDataStoreItem>& item,
                     const std::shared_ptr<OVDataStoreItem>& playlist) const;

private:
    std::shared_ptr<OVMusicPlayerQueue> musicQueue_;
    std::shared_ptr<OVRadioMusicQueue> radioQueue_;
};
