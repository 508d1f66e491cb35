#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVMediaItem;
namespace fnd {
class Error;
}
class OVMusicPlayerQueue;
class OVRadioMusicQueue;
class OrvoMediaPlayer;

// The view model between the player views and the music player: which item the views show, the user's play command
// with its checks (a station needs the Internet, a file must still exist), the steps through the queue, dropped
// items joining the queue, the texts shown for the active item, and the player's error notices turned into alerts.
// The bar, the up-next panel, the status menu's player row and the router share one instance (`shared()`, also
// made by the class name "OVPlayerVM"). Answers that items give later hold the view model weakly. Main thread only.
class OVPlayerVM : public OVPlayerControl {
public:
    // Texts.
    static constexpr const char* kUnknownAlbum = "Unknown Album";
    static constexpr const char* kNoDescriptionAvailable = "No Description Available";
    static constexpr const char* kAlbumArtistSeparator = ", ";
    static constexpr const char* kDefaultAlbumArt = "default_album_art";

    // The error the play command reports for a station while the Internet cannot be reached.
    static constexpr const char* kNetworkFailureDomain = "OVNetworkFailure";
    static constexpr int64_t kNetworkFailureCode = 259;

    // Notices observed (posted by the queue and the media player) and posted.
    static constexpr const char* kMusicQueuePlaybackCompletedNotification = "musicQueuePlaybackCompleted";
    static constexpr const char* kPlaybackDidCompletedNotification = "orvoPlaybackDidCompleted";
    static constexpr const char* kMediaPlayBackErrorNotification = "MediaPlayBackError";
    static constexpr const char* kPlayBackErrorNotification = "PlayBackErrorNotification";
    static constexpr const char* kShouldUpdatePlayerUINotification = "shouldUpdatePlayerUINotification";
    static constexpr const char* kReloadPlayerQueueListNotification = "reloadPlayerQueueList";
    // The error in the error notices' user info (in the media player's form).
    static constexpr const char* kErrorKey = "error";

    // User defaults written.
    static constexpr const char* kMusicPlayerShouldSetActiveItem = "MusicPlayerShouldSetActiveItem";
    static constexpr const char* kShouldRemovePreviousItems = "ShouldREmovePreviousItems";
    static constexpr const char* kCrossfadeState = "ovcrossfadeState";
    static constexpr float kCrossfadeDuration = 5.0f;

    // Which alert an error notice ends in when it is not a network failure and the player has no item to tell.
    enum class ErrorAlert { playback, radioPlayback };

    // What the view model shows and asks outside the player; an empty member uses the program's own (the alerts'
    // entries, the router's browser).
    struct Services {
        std::function<void()> showNetworkAlert;
        std::function<void(const fnd::Error& error)> showPlaybackErrorAlert;
        std::function<void(const fnd::Error& error)> showRadioPlaybackErrorAlert;
        std::function<void()> showFileDeletedAlert;
        // The library browser while it exists.
        std::function<std::shared_ptr<OVBrowserPanel>()> browserPanel;
    };

    // The one instance, made on first use over the director's media player, the shared music queue and the shared
    // radio queue.
    static std::shared_ptr<OVPlayerVM> shared();
    // Registers the class name "OVPlayerVM" with the class registry, answering the shared instance.
    static void registerClass();

    // Tests make their own over their own player and queues; `shared()` is the program's.
    OVPlayerVM(std::shared_ptr<OrvoMediaPlayer> mediaPlayer, std::shared_ptr<OVMusicPlayerQueue> musicPlayQueue,
               std::shared_ptr<OVRadioMusicQueue> radioMusicQueue, Services services = {});
    ~OVPlayerVM() override;
    OVPlayerVM(const OVPlayerVM&) = delete;
    OVPlayerVM& operator=(const OVPlayerVM&) = delete;

    // ---- The active item: what the views show. It may differ from the media player's own item between notices.
    const std::shared_ptr<OVMediaItem>& activeItem() const { return activeItem_; }
    // Stores the item; a song (not while a station plays) is asked whether it can still be played, and a deleted
    // one pauses the player and shows the file-deleted alert.
    void setActiveItem(std::shared_ptr<OVMediaItem> item);
    // Whether the media player is on a station (its own item, not the view model's).
    bool isRadioActive() const;

    // Nothing current, nothing active, but an active collection: the next fill of the up-next list plays its first
    // item. Stores that wish and answers true; otherwise false.
    bool markActiveItemPending();
    // The player has loaded nothing yet (or only prepared it) and the active queue has a current item.
    bool canStartActiveQueueItem() const;
    // Dropped items join the up-next list (not while a station plays), then the panels reload.
    void addDroppedItemsToQueue(const std::vector<std::shared_ptr<OVMediaItem>>& items);
    using OVPlayerControl::addDroppedItemsToQueue;

    // A station's description without line breaks and tabs, or "No Description Available".
    std::string activeItemDescription() const;
    // The source the search opens on: the browser's selected source when there is one, else 3 while a station
    // plays, else 0.
    int16_t activeSourceType() const;
    int16_t currentSourceType() const { return activeSourceType(); }
    // The engine player's crossfade of 5 seconds, on or off by "ovcrossfadeState".
    void applyCrossfadeSettings();
    // An error notice: the network alert for "OVNetworkFailure", else the alert of the player's item's kind (a
    // station's streaming alert, a file's playback alert; `fallback` when it has none); then a pause.
    void handlePlaybackErrorNotification(const fnd::NotificationCenter::Notification& notification,
                                         ErrorAlert fallback);

    // The media player's item for a router's reference: the store's item with that identifier, else a file item
    // for its path (nullptr when it has neither).
    std::shared_ptr<OVMediaItem> mediaItemForRef(const OVMediaItemRef& ref) const;

    const std::shared_ptr<OVRadioMusicQueue>& radioMusicQueue() const { return radioMusicQueue_; }

    // ---- The router's and the status menu's contract.
    Status playerStatus() const override;
    void playNext() override;
    void playPrevious() override;
    void pausePlayback() override;
    void startPlayback() override;
    void addToUpNext(const std::vector<OVMediaItemRef>& items) override;
    void addDroppedItemsToQueue(const std::vector<OVMediaItemRef>& items) override;
    void importOpenedItem(const OVMediaItemRef& item, std::function<void(bool success)> completion) override;
    void setShouldAutoPlay(bool autoPlay) override;
    void clearCurrentItem() override;
    void playOpenedItem(const OVMediaItemRef& item) override;
    void collectMediaItems(const std::vector<std::string>& fileURLs,
                           std::function<void(std::optional<std::vector<OVMediaItemRef>>)> completion) override;
    void setActiveMediaItem(std::optional<OVMediaItemRef> item) override;
    void refreshActiveMediaItem() override;
    void adoptQueueCurrentItem() override;
    std::string activeItemTitle() const override;
    std::string activeItemSubtitle() const override;
    // The item's artwork, or "default_album_art" when it has none; without an active item nothing is asked.
    void requestActiveItemArtwork(ArtworkCompletion completion) override;
    std::optional<OVNowPlaying> nowPlaying() const override;
    std::shared_ptr<OrvoMediaPlayer> mediaPlayer() const override { return mediaPlayer_; }
    std::shared_ptr<OVMusicPlayerQueue> musicPlayQueue() const override { return musicPlayQueue_; }

private:
    void observe();
    void updateItem();
    // Keeps the item and the router's reference to it in step; nothing is asked of the item.
    void storeActiveItem(std::shared_ptr<OVMediaItem> item);
    // The wish to play the active collection's first item: the up-next list is filled again from it.
    void refillFromActiveCollection();
    // Shows the file-deleted alert and pauses when the item's file went away.
    void checkActiveItemAvailability(const std::shared_ptr<OVMediaItem>& item);

    std::shared_ptr<OVMediaItem> activeItem_;
    std::shared_ptr<OrvoMediaPlayer> mediaPlayer_;
    std::shared_ptr<OVMusicPlayerQueue> musicPlayQueue_;
    std::shared_ptr<OVRadioMusicQueue> radioMusicQueue_;
    Services services_;
    // Items made for the router's references to files the store does not know, so one reference keeps one item.
    mutable std::map<std::string, std::weak_ptr<OVMediaItem>> fileItems_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    // Answers that arrive after the view model went find nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
