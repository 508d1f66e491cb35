#pragma once

#include "app/media/OVMediaItem.h"

#include <functional>
#include <memory>
#include <string>

class OVMusicPlayQueueDelegate;

// The radio's one-station queue: the station the player is on or will play, and whether it starts once loaded.
// A station is any media item of source 3 until the radio client brings its own station type; the station's
// description and logo come from items that tell them (`Station`). Main thread only.
class OVRadioMusicQueue {
public:
    // A station's own details beyond what every media item tells.
    class Station : public OVMediaItem {
    public:
        virtual std::string radioDescription() const = 0;
        // The address of the station's logo; it comes from the station directory, so whoever fetches it checks it.
        virtual std::string logo() const = 0;
    };

    // The active station as the defaults keep it: {"MediaId": identifier, "MediaSource": 3, "Name": name}.
    static constexpr const char* kActiveRadioItemKey = "ActiveRadioItem";
    static constexpr const char* kMediaIdKey = "MediaId";
    static constexpr const char* kMediaSourceKey = "MediaSource";
    static constexpr const char* kNameKey = "Name";
    // Posted once a station is loaded, with {"shouldAutoPlay": the queue's flag}.
    static constexpr const char* kShouldUpdatePlayerUINotification = "shouldUpdatePlayerUINotification";
    static constexpr const char* kShouldAutoPlayKey = "shouldAutoPlay";

    static const std::shared_ptr<OVRadioMusicQueue>& sharedQueue();

    // Whether the item is a station.
    static bool isStation(const OVMediaItem* item);
    static bool isStation(const std::shared_ptr<OVMediaItem>& item) { return isStation(item.get()); }

    const std::shared_ptr<OVMediaItem>& activeRadioItem() const { return activeRadioItem_; }
    void setActiveRadioItem(std::shared_ptr<OVMediaItem> station) { activeRadioItem_ = std::move(station); }
    bool shouldAutoPlay() const { return shouldAutoPlay_; }
    void setShouldAutoPlay(bool autoPlay) { shouldAutoPlay_ = autoPlay; }

    // Makes the station active, keeps it under "ActiveRadioItem" (none removes the key) and hands it to the
    // player, which starts it when `shouldAutoPlay` is set. Once loaded the views are told and the music queue lets
    // its current item go.
    void setActiveRadio(std::shared_ptr<OVMediaItem> station);

    // The player the station is loaded into; held weakly.
    void setPlayerDelegate(const std::shared_ptr<OVMusicPlayQueueDelegate>& player) { player_ = player; }
    std::shared_ptr<OVMusicPlayQueueDelegate> playerDelegate() const { return player_.lock(); }
    // Runs once a station is loaded, after the views were told: the music queue gives up its current item.
    void setStationLoaded(std::function<void()> loaded) { stationLoaded_ = std::move(loaded); }

private:
    void stationDidLoad();

    std::shared_ptr<OVMediaItem> activeRadioItem_;
    bool shouldAutoPlay_ = false;
    std::weak_ptr<OVMusicPlayQueueDelegate> player_;
    std::function<void()> stationLoaded_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
