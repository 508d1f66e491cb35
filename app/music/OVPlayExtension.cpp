/*
 * Routes a play request to one of two queues and reports which one took it. The item decides the
 * route: a station goes to the radio queue, other media to the music queue, and a request without
 * a media item ends before either queue is touched. The static entry point runs the same routing
 * on a temporary object over the shared queues, then posts the notice.
 */
#include "app/music/OVPlayExtension.h"

#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

OVPlayExtension::Handoff OVPlayExtension::postPlayTrigger(std::shared_ptr<OVDataStoreItem> item,
                                                          std::shared_ptr<OVDataStoreItem> playlist) {
    const Handoff handoff = OVPlayExtension().playItem(item, playlist);
    fnd::Value userInfo = fnd::Value::dictionary();
    if (item) {
        userInfo.set(kPlayItemKey, item->identifier());
    }
    if (playlist) {
        userInfo.set(kPlaylistKey, playlist->identifier());
    }
    // Posted after the handoff, so an observer finds the queue already changed. It goes out even
    // when the result is none; a null item or playlist just leaves its key out.
    fnd::NotificationCenter::defaultCenter().post(kPlayTriggerNotification, nullptr, std::move(userInfo));
    return handoff;
}

OVPlayExtension::OVPlayExtension()
    : OVPlayExtension(OVMusicPlayerQueue::sharedQueue(), OVRadioMusicQueue::sharedQueue()) {}

OVPlayExtension::OVPlayExtension(std::shared_ptr<OVMusicPlayerQueue> musicQueue,
                                 std::shared_ptr<OVRadioMusicQueue> radioQueue)
    : musicQueue_(std::move(musicQueue)), radioQueue_(std::move(radioQueue)) {}

OVPlayExtension::Handoff OVPlayExtension::playItem(const std::shared_ptr<OVDataStoreItem>& item,
                                                   const std::shared_ptr<OVDataStoreItem>& playlist) const {
    auto media = std::dynamic_pointer_cast<OVMediaItem>(item);
    if (!media) {
        return Handoff::none;
    }
    if (OVRadioMusicQueue::isStation(media)) {
        if (!radioQueue_) {
            return Handoff::none;
        }
        // The flag goes first because setActiveRadio reads it when the player loads the station.
        // The item is set separately, since setActiveRadio does not update activeRadioItem.
        radioQueue_->setShouldAutoPlay(true);
        radioQueue_->setActiveRadioItem(media);
        radioQueue_->setActiveRadio(media);
        return Handoff::radioQueue;
    }
    if (!musicQueue_) {
        return Handoff::none;
    }
    // A null playlist, or an item that is no collection, gives null here, and the song is still
    // handed on.
    auto collection = std::dynamic_pointer_cast<OVDataStoreItemCollection>(playlist);
    musicQueue_->setShouldAutoPlay(true);
    musicQueue_->playItemInCollection(media, collection);
    musicQueue_->reloadFromActiveCollection(media);
    return Handoff::musicQueue;
}
