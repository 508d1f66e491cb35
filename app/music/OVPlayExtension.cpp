#include "app/music/OVPlayExtension.h"

#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"

#include "platform/foundation/Value.h"

namespace {

// The request being posted now. The notice's object is only trusted while it is this one, so a notice of the same
// name from elsewhere is never read as a request.
const OVPlayExtension::Request* postingRequest = nullptr;

} // namespace

void OVPlayExtension::postPlayTrigger(std::shared_ptr<OVDataStoreItem> item,
                                      std::shared_ptr<OVDataStoreItem> playlist) {
    const Request request{std::move(item), std::move(playlist)};
    fnd::Value userInfo = fnd::Value::dictionary();
    if (request.item) {
        userInfo.set(kPlayItemKey, request.item->identifier());
    }
    if (request.playlist) {
        userInfo.set(kPlaylistKey, request.playlist->identifier());
    }
    const Request* outer = postingRequest;
    postingRequest = &request;
    fnd::NotificationCenter::defaultCenter().post(kPlayTriggerNotification, &request, std::move(userInfo));
    postingRequest = outer;
}

const OVPlayExtension::Request* OVPlayExtension::requestOf(const fnd::NotificationCenter::Notification& notification) {
    if (!postingRequest || notification.object != postingRequest) {
        return nullptr;
    }
    return postingRequest;
}

OVPlayExtension::OVPlayExtension()
    : OVPlayExtension(OVMusicPlayerQueue::sharedQueue(), OVRadioMusicQueue::sharedQueue()) {}

OVPlayExtension::OVPlayExtension(std::shared_ptr<OVMusicPlayerQueue> musicQueue,
                                 std::shared_ptr<OVRadioMusicQueue> radioQueue)
    : musicQueue_(std::move(musicQueue)), radioQueue_(std::move(radioQueue)) {
    observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kPlayTriggerNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification& notification) { didTriggerPlay(notification); });
}

OVPlayExtension::~OVPlayExtension() {
    if (observation_) {
        observation_->remove();
    }
}

void OVPlayExtension::didTriggerPlay(const fnd::NotificationCenter::Notification& notification) {
    const Request* request = requestOf(notification);
    if (!request || !notification.userInfo.contains(kPlayItemKey)) {
        return;
    }
    auto item = std::dynamic_pointer_cast<OVMediaItem>(request->item);
    if (!item) {
        return;
    }
    if (OVRadioMusicQueue::isStation(item)) {
        if (radioQueue_) {
            radioQueue_->setShouldAutoPlay(true);
            radioQueue_->setActiveRadioItem(item);
            radioQueue_->setActiveRadio(item);
        }
        return;
    }
    if (!musicQueue_) {
        return;
    }
    auto collection = std::dynamic_pointer_cast<OVDataStoreItemCollection>(request->playlist);
    musicQueue_->setShouldAutoPlay(true);
    musicQueue_->playItemInCollection(item, collection);
    musicQueue_->reloadFromActiveCollection(item);
}
