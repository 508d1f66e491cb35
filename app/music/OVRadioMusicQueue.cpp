/*
 * Makes one radio station the active one: stores it in the user defaults, adjusts the effects and
 * has the player load its stream. Start-up enters through restoreActiveRadio, which rebuilds the
 * station from the stored record and then takes the same path as a user's choice, setActiveRadio.
 * Loading is asynchronous: the station first delivers its address, then the player reports the
 * item prepared, and only then are the views told and the music queue released. The callbacks
 * carry a liveness token because the queue may be gone by then.
 */
#include "app/music/OVRadioMusicQueue.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/radio/OVRadioStoreCoordinator.h"
#include "app/radio/Radio.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

namespace {

constexpr const char* kLogComponent = "OVRadioMusicQueue";

// Null stands for a missing key and for a value that is not text alike. Returning a pointer keeps
// an empty text distinct from a missing one.
const std::string* recordText(const fnd::Dictionary& record, const char* key) {
    const auto found = record.find(key);
    return found == record.end() ? nullptr : found->second.asString();
}

} // namespace

OVRadioMusicQueue::OVRadioMusicQueue() : radioStoreCoordinator_(OVRadioStoreCoordinator::shared()) {}

OVRadioMusicQueue::~OVRadioMusicQueue() = default;

const std::shared_ptr<OVRadioMusicQueue>& OVRadioMusicQueue::shared() {
    // Allocated once and never deleted, so the queue stays usable while other static objects are
    // torn down at exit.
    static const auto* queue = new std::shared_ptr<OVRadioMusicQueue>(std::make_shared<OVRadioMusicQueue>());
    return *queue;
}

bool OVRadioMusicQueue::isStation(const OVMediaItem* item) {
    return item && item->mediaSource() == OVMusicDataStoreType::OVMusicDataStoreTypeRadio;
}

std::shared_ptr<Radio> OVRadioMusicQueue::restoreStation(const fnd::Dictionary& record) {
    const std::string* name = recordText(record, kActiveRadioItemName);
    const std::string* logo = recordText(record, kActiveRadioItemLogo);
    const std::string* identifier = recordText(record, kActiveRadioItemId);
    const std::string* description = recordText(record, kActiveRadioItemDescription);
    if (!name || !logo || !identifier || !description) {
        return nullptr;
    }
    return std::make_shared<Radio>(*name, *logo, *identifier, *description);
}

void OVRadioMusicQueue::restoreActiveRadio(const fnd::Value& stored) {
    // A stored value that is no dictionary is treated like a record with a missing text.
    const fnd::Dictionary* record = stored.asDictionary();
    std::shared_ptr<Radio> station = record ? restoreStation(*record) : nullptr;
    if (!station) {
        // A record that cannot be rebuilt would fail the same way at every start.
        fnd::UserDefaults::standardUserDefaults()->removeObject(kActiveRadioItemKey);
        // exchange returns the old flag, so only the first damaged record seen by this queue is
        // logged.
        if (!std::exchange(damagedRecordLogged_, true)) {
            fnd::Log::error(kLogComponent, "The stored radio station lacks a text; it is forgotten");
        }
        return;
    }
    // setActiveRadio leaves this field alone, so it is set here, before the pointer is moved away.
    activeRadioItem_ = station;
    setActiveRadio(std::move(station));
}

void OVRadioMusicQueue::setActiveRadio(std::shared_ptr<OVMediaItem> station) {
    const std::shared_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::standardUserDefaults();
    if (!station) {
        defaults->removeObject(kActiveRadioItemKey);
        return;
    }
    std::string logo;
    if (const auto* radio = dynamic_cast<const Radio*>(station.get())) {
        logo = radio->logo();
    } else if (const auto* other = dynamic_cast<const Station*>(station.get())) {
        logo = other->logo();
    }
    fnd::Dictionary record{{kActiveRadioItemId, fnd::Value(station->identifier())},
                           {kActiveRadioItemName, fnd::Value(station->name())},
                           {kActiveRadioItemLogo, fnd::Value(logo)}};
    // A station without a description is stored without the key, as it was listed.
    if (const std::optional<std::string> album = station->albumName(); album && !album->empty()) {
        record.emplace(kActiveRadioItemDescription, fnd::Value(*album));
    }
    defaults->setDictionary(kActiveRadioItemKey, record);
    defaults->removeObject(OVMusicPlayerQueue::kActiveItemKey);

    applyRadioEffectsRule();

    const std::shared_ptr<OVMusicPlayQueueDelegate> player = player_.lock();
    // With no player attached the station has still been stored and the effects rule applied; only
    // the loading is left out.
    if (!player) {
        return;
    }
    // Read before the station replaces it, since afterwards the player would name the station
    // itself. The callback holds it strongly so that it can still be passed to loadItem.
    std::shared_ptr<OVMediaItem> previous = player->activeMediaItem();
    player->setActiveMediaItem(station);
    // The token is owned by the queue alone, so a failed lock means the queue was destroyed and
    // this must not be used. Player and station are held weakly, so a pending request does not
    // keep them alive.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<OVMusicPlayQueueDelegate> weakPlayer = player;
    std::weak_ptr<OVMediaItem> weakStation = station;
    station->requestPlayURL([this, alive, weakPlayer, weakStation, previous](std::optional<fnd::Url> url) {
        const auto player = weakPlayer.lock();
        const auto station = weakStation.lock();
        // No address: the station stays the active item with nothing prepared; the player view reports it.
        if (!url || !player || !station || !alive.lock()) {
            return;
        }
        // The auto-play flag is read when the address arrives, so a change made while the request
        // was pending still counts.
        player->loadItem(
            *url, station, shouldAutoPlay_,
            [this, alive] {
                if (alive.lock()) {
                    stationDidLoad();
                }
            },
            previous);
    });
}

// The stored flag records that this rule, not the user, switched the effects off. Say they are on
// and access is not enabled: the first station sets the flag and switches them off, and a second
// one finds them off and leaves the flag alone. The first station made active with access enabled
// clears the flag and switches them on again. Had they been off from the start, the flag would not
// be set and they would stay off.
void OVRadioMusicQueue::applyRadioEffectsRule() {
    const std::shared_ptr<OVDefaults> defaults = OVDefaults::sharedDefaults();
    const OVMusicEnvironment& environment = OVMusicEnvironment::shared();
    auto showEffects = [&](bool on) {
        if (environment.showEffectsState) {
            environment.showEffectsState(on);
        }
    };
    // The device manager's access state, as the effects' power switch sees it too.
    if (OVEffectsEnvironment::currentSystemwideAccessState() == OVDeviceAccessState::enabled) {
        if (defaults->boolForKey(kRadioOrvoStateKey, false)) {
            fnd::UserDefaults::standardUserDefaults()->setBool(kRadioOrvoStateKey, false);
            showEffects(OVOrvoStateChangeAction(true).executeAction());
        }
        return;
    }
    if (defaults->orvoState()) {
        fnd::UserDefaults::standardUserDefaults()->setBool(kRadioOrvoStateKey, true);
        (void)OVOrvoStateChangeAction(false).executeAction();
    } else {
        showEffects(false);
    }
    // The offer to switch system-wide enhancement on is made once, when the panel is there to make it.
    if (!defaults->boolForKey(kRadioOrvoOffStateKey, false) && environment.enableSystemwidePlayback &&
        environment.enableSystemwidePlayback()) {
        // Remembered only when the callback returned true; otherwise the next station started
        // without access asks again.
        fnd::UserDefaults::standardUserDefaults()->setBool(kRadioOrvoOffStateKey, true);
    }
}

// Posts the flag as it stands now, which can differ from the value given to loadItem if a caller
// changed it while the stream was being prepared. The notice goes out before the music queue lets
// go of its item.
void OVRadioMusicQueue::stationDidLoad() {
    fnd::NotificationCenter::defaultCenter().post(kShouldUpdatePlayerUINotification, this,
                                                  fnd::Value({{kShouldAutoPlayKey, shouldAutoPlay_}}));
    if (stationLoaded_) {
        stationLoaded_();
    } else if (const std::shared_ptr<OVMusicPlayerQueue>& queue = OVMusicPlayerQueue::sharedQueue()) {
        queue->releaseCurrentItemForRadio();
    }
}
