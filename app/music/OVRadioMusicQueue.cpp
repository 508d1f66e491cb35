#include "app/music/OVRadioMusicQueue.h"

#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

const std::shared_ptr<OVRadioMusicQueue>& OVRadioMusicQueue::sharedQueue() {
    static const auto* queue = new std::shared_ptr<OVRadioMusicQueue>(std::make_shared<OVRadioMusicQueue>());
    return *queue;
}

bool OVRadioMusicQueue::isStation(const OVMediaItem* item) {
    return item && item->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeRadio;
}

void OVRadioMusicQueue::setActiveRadio(std::shared_ptr<OVMediaItem> station) {
    activeRadioItem_ = station;
    const std::shared_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::standardUserDefaults();
    if (!station) {
        defaults->removeObject(kActiveRadioItemKey);
        return;
    }
    defaults->setDictionary(kActiveRadioItemKey, *fnd::Value({{kMediaIdKey, station->identifier()},
                                                              {kMediaSourceKey, rawValue(station->mediaSource())},
                                                              {kNameKey, station->name()}})
                                                      .asDictionary());
    const std::shared_ptr<OVMusicPlayQueueDelegate> player = player_.lock();
    if (!player) {
        return;
    }
    // Stations know their stream address at once; one that answers later finds nobody waiting.
    auto answer = std::make_shared<std::optional<fnd::Url>>();
    station->requestPlayURL([answer](std::optional<fnd::Url> url) { *answer = std::move(url); });
    const std::optional<fnd::Url> address = *answer;
    // A station without a stream address cannot be loaded; the player keeps what it has.
    if (!address) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    player->loadItem(
        *address, station, shouldAutoPlay_,
        [this, alive] {
            if (alive.lock()) {
                stationDidLoad();
            }
        },
        player->activeMediaItem());
}

void OVRadioMusicQueue::stationDidLoad() {
    fnd::NotificationCenter::defaultCenter().post(kShouldUpdatePlayerUINotification, this,
                                                  fnd::Value({{kShouldAutoPlayKey, shouldAutoPlay_}}));
    if (stationLoaded_) {
        stationLoaded_();
    } else if (const std::shared_ptr<OVMusicPlayerQueue>& queue = OVMusicPlayerQueue::sharedQueue()) {
        queue->releaseCurrentItemForRadio();
    }
}
