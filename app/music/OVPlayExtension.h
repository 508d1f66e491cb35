#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <memory>

class OVDataStoreItem;
class OVMusicPlayerQueue;
class OVRadioMusicQueue;

// The library browser's play request handler: an item the library views ask to play goes to the radio queue when
// it is a station, else to the music queue within the collection it was chosen from. The browser keeps one for its
// lifetime. Main thread only.
class OVPlayExtension {
public:
    static constexpr const char* kPlayTriggerNotification = "OVPlayTriggerNotification";
    // The user info names the item and the collection by identifier; the objects themselves travel as the notice's
    // object (`Request`) for the length of the post.
    static constexpr const char* kPlayItemKey = "OVPlayTriggerNotificationPlayItem";
    static constexpr const char* kPlaylistKey = "OVPlayTriggerNotificationPlaylist";

    // What the library views ask to play: the item (a media item) and the collection it was chosen from, if any.
    struct Request {
        std::shared_ptr<OVDataStoreItem> item;
        std::shared_ptr<OVDataStoreItem> playlist;
    };

    // Posts the play request on the default centre and returns once every observer has had it.
    static void postPlayTrigger(std::shared_ptr<OVDataStoreItem> item, std::shared_ptr<OVDataStoreItem> playlist);
    // The request a notice carries; nullptr for a notice not posted by postPlayTrigger (or no longer being posted).
    static const Request* requestOf(const fnd::NotificationCenter::Notification& notification);

    // Over the shared music and radio queues.
    OVPlayExtension();
    OVPlayExtension(std::shared_ptr<OVMusicPlayerQueue> musicQueue, std::shared_ptr<OVRadioMusicQueue> radioQueue);
    ~OVPlayExtension();
    OVPlayExtension(const OVPlayExtension&) = delete;
    OVPlayExtension& operator=(const OVPlayExtension&) = delete;

    void didTriggerPlay(const fnd::NotificationCenter::Notification& notification);

private:
    std::shared_ptr<OVMusicPlayerQueue> musicQueue_;
    std::shared_ptr<OVRadioMusicQueue> radioQueue_;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
};
