#pragma once

#include "app/media/OVMediaItem.h"
#include "platform/foundation/ValueFwd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVMusicPlayQueueDelegate;
class OVRadioStoreCoordinator;
class Radio;

// The radio's one-station queue: the station the player is on or will play, remembered under "ActiveRadioItem" so
// it comes back at the next start, and whether it starts once prepared. Making a station active takes the player
// from the music queue and applies the radio rule for effects (off while system-wide enhancement cannot run, on
// again once it can). Main thread only.
class OVRadioMusicQueue {
public:
    // What a station item tells beyond every media item; stations other than `Radio` (none in the product) may
    // tell it this way.
    class Station : public OVMediaItem {
    public:
        virtual std::string radioDescription() const = 0;
        // The address of the station's logo; it comes from the station directory, so whoever fetches it checks it.
        virtual std::string logo() const = 0;
    };

    // The stored station: {"ActiveRadioItemId", "ActiveRadioItemName", "ActiveRadioItemDescription" (absent when the
    // station has none), "ActiveRadioItemLogo"}, all texts.
    static constexpr const char* kActiveRadioItemKey = "ActiveRadioItem";
    static constexpr const char* kActiveRadioItemId = "ActiveRadioItemId";
    static constexpr const char* kActiveRadioItemName = "ActiveRadioItemName";
    static constexpr const char* kActiveRadioItemLogo = "ActiveRadioItemLogo";
    static constexpr const char* kActiveRadioItemDescription = "ActiveRadioItemDescription";
    // True while the effects are off because a station started.
    static constexpr const char* kRadioOrvoStateKey = "kRadioOrvoState";
    // Set once the user was offered system-wide enhancement for radio; never cleared.
    static constexpr const char* kRadioOrvoOffStateKey = "kRadioOrvoOffState";
    // Posted once a station is prepared, with {"shouldAutoPlay": the queue's flag}.
    static constexpr const char* kShouldUpdatePlayerUINotification = "shouldUpdatePlayerUINotification";
    static constexpr const char* kShouldAutoPlayKey = "shouldAutoPlay";

    OVRadioMusicQueue();
    ~OVRadioMusicQueue();
    OVRadioMusicQueue(const OVRadioMusicQueue&) = delete;
    OVRadioMusicQueue& operator=(const OVRadioMusicQueue&) = delete;

    static const std::shared_ptr<OVRadioMusicQueue>& shared();
    static const std::shared_ptr<OVRadioMusicQueue>& sharedQueue() { return shared(); }

    // Whether the item is a station (source 3).
    static bool isStation(const OVMediaItem* item);
    static bool isStation(const std::shared_ptr<OVMediaItem>& item) { return isStation(item.get()); }

    const std::shared_ptr<OVRadioStoreCoordinator>& radioStoreCoordinator() const { return radioStoreCoordinator_; }
    // A station has no up-next or previous stations: these stay empty.
    const std::vector<std::shared_ptr<OVMediaItem>>& radioItemsQueue() const { return radioItemsQueue_; }
    const std::vector<std::shared_ptr<OVMediaItem>>& upNextItems() const { return upNextItems_; }
    const std::vector<std::shared_ptr<OVMediaItem>>& prevItems() const { return prevItems_; }

    const std::shared_ptr<OVMediaItem>& activeRadioItem() const { return activeRadioItem_; }
    void setActiveRadioItem(std::shared_ptr<OVMediaItem> station) { activeRadioItem_ = std::move(station); }
    // Set by callers that start a station on the user's request; never set back here.
    bool shouldAutoPlay() const { return shouldAutoPlay_; }
    void setShouldAutoPlay(bool autoPlay) { shouldAutoPlay_ = autoPlay; }

    // A station from a stored record; none when a text of the record is missing.
    static std::shared_ptr<Radio> restoreStation(const fnd::Dictionary& record);
    // The start-up step: the stored station becomes active again, prepared but started only if `shouldAutoPlay`
    // says so. A record that cannot be rebuilt is removed (and logged once) instead.
    void restoreActiveRadio(const fnd::Value& stored);

    // Keeps the station under "ActiveRadioItem", forgets the music queue's current item, applies the radio rule
    // for effects, makes the station the player's active item and has the player prepare its stream. Once prepared
    // the views are told and the music queue lets its current item go. None only removes the record.
    void setActiveRadio(std::shared_ptr<OVMediaItem> station);

    // The player the station is loaded into; held weakly.
    void setPlayerDelegate(const std::shared_ptr<OVMusicPlayQueueDelegate>& player) { player_ = player; }
    std::shared_ptr<OVMusicPlayQueueDelegate> playerDelegate() const { return player_.lock(); }
    // Runs once a station is prepared, after the views were told, in place of the shared music queue's
    // releaseCurrentItemForRadio (a test's own queue).
    void setStationLoaded(std::function<void()> loaded) { stationLoaded_ = std::move(loaded); }

private:
    void applyRadioEffectsRule();
    void stationDidLoad();

    std::shared_ptr<OVRadioStoreCoordinator> radioStoreCoordinator_;
    std::vector<std::shared_ptr<OVMediaItem>> radioItemsQueue_;
    std::vector<std::shared_ptr<OVMediaItem>> upNextItems_;
    std::vector<std::shared_ptr<OVMediaItem>> prevItems_;
    std::shared_ptr<OVMediaItem> activeRadioItem_;
    bool shouldAutoPlay_ = false;
    bool damagedRecordLogged_ = false;
    std::weak_ptr<OVMusicPlayQueueDelegate> player_;
    std::function<void()> stationLoaded_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
