/*
 * Keeps the player's active item and turns player commands into calls on the media player, the
 * music queue or the radio queue. Whether radio rules apply is decided by the item loaded in the
 * media player, not by the active item held here. Changes of the active item pass through one
 * method that also updates the base class's reference to it, while notifications bring it back in
 * line with the player or the queues. References from outside are resolved to item objects before
 * use. Callbacks that may come late hold a weak token or a weak queue, so they do nothing to an
 * object that is gone.
 */
#include "app/musicviews/OVPlayerVM.h"

#include "app/alerts/OVAlerts.h"
#include "app/director/OrvoDirector.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/mainwindow/OVRouter.h"
#include "app/media/OVFinderMediaItem.h"
#include "app/media/OVFinderPickerModel.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/radio/Radio.h"

#include "engine/chain/OrvoAudioPlayer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"


namespace {

// The key doubles as the fallback text, so a missing bundle or translation shows the key itself.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// A file's path from what the router was handed: an absolute path, or a file address; anything else names no file.
std::string pathOf(const std::string& text) {
    if (text.rfind("file:", 0) == 0) {
        if (const std::optional<fnd::Url> url = fnd::Url::parse(text); url && url->isFileURL()) {
            return url->path();
        }
        // A malformed file address ends here as empty; it is not tried as a plain path.
        return {};
    }
    return text.rfind('/', 0) == 0 ? text : std::string();
}

std::shared_ptr<OVMediaItem> currentItemOf(const std::shared_ptr<OVMusicPlayerQueue>& queue) {
    if (!queue) {
        return nullptr;
    }
    return queue->currentPlayingItem();
}

} // namespace

// ---- Making.

std::shared_ptr<OVPlayerVM> OVPlayerVM::shared() {
    // The holder is allocated once and not deleted, so the view model is not torn down during
    // static destruction at exit.
    static auto* instance = new std::shared_ptr<OVPlayerVM>();
    if (!*instance) {
        auto player = OrvoDirector::director().mediaPlayer().shared_from_this();
        const std::shared_ptr<OVRadioMusicQueue>& radio = OVRadioMusicQueue::sharedQueue();
        // A delegate that is already set on the radio queue is left alone.
        if (!radio->playerDelegate()) {
            radio->setPlayerDelegate(player);
        }
        *instance = std::make_shared<OVPlayerVM>(player, OVMusicPlayerQueue::sharedQueue(), radio);
        if (const std::shared_ptr<OVMusicPlayerQueue>& queue = (*instance)->musicPlayQueue_;
            queue && queue->currentPlayingItem()) {
            // The queue's delegate becomes this view model only if the queue already has a current
            // item. It needs the shared pointer, so it cannot be set from the constructor.
            queue->setPlayerDelegate(*instance);
        }
    }
    return *instance;
}

void OVPlayerVM::registerClass() {
    // The factory returns the shared instance, so a lookup by class name and a direct call to
    // shared() reach the same object.
    ui::ClassRegistry::registerClass("OVPlayerVM", [] { return shared(); });
}

OVPlayerVM::OVPlayerVM(std::shared_ptr<OrvoMediaPlayer> mediaPlayer, std::shared_ptr<OVMusicPlayerQueue> musicPlayQueue,
                       std::shared_ptr<OVRadioMusicQueue> radioMusicQueue, Services services)
    : mediaPlayer_(std::move(mediaPlayer)), musicPlayQueue_(std::move(musicPlayQueue)),
      radioMusicQueue_(std::move(radioMusicQueue)), services_(std::move(services)) {
    // The starting item is the queue's current one, or else the active station. If the media
    // player is already past uninitialized, its own item replaces either, even when it is null.
    // Availability is not checked for any of them.
    observe();
    applyCrossfadeSettings();
    if (std::shared_ptr<OVMediaItem> current = currentItemOf(musicPlayQueue_)) {
        storeActiveItem(std::move(current));
    } else if (radioMusicQueue_ && radioMusicQueue_->activeRadioItem()) {
        storeActiveItem(radioMusicQueue_->activeRadioItem());
    }
    if (mediaPlayer_ && mediaPlayer_->playerStatus() != OrvoPlayerStatus::uninitialized) {
        storeActiveItem(mediaPlayer_->activeMediaItem());
    }
}

OVPlayerVM::~OVPlayerVM() {
    *alive_ = false;
    // The handlers hold a raw `this`, so they must be removed before the object goes away.
    for (const auto& observation : observations_) {
        observation->remove();
    }
}

// The two completion notices take the item from the media player, while the update notice takes it
// from the queues. The two error notices share one handler and differ only in the alert used when
// the player has no item to judge by.
void OVPlayerVM::observe() {
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    auto add = [this, &center](const char* name,
                               std::function<void(const fnd::NotificationCenter::Notification&)> run) {
        observations_.push_back(center.addObserver(name, nullptr, nullptr, std::move(run)));
    };
    add(kMusicQueuePlaybackCompletedNotification, [this](const auto&) { updateItem(); });
    add(kPlaybackDidCompletedNotification, [this](const auto&) { updateItem(); });
    add(kMediaPlayBackErrorNotification,
        [this](const auto& notification) { handlePlaybackErrorNotification(notification, ErrorAlert::radioPlayback); });
    add(kPlayBackErrorNotification,
        [this](const auto& notification) { handlePlaybackErrorNotification(notification, ErrorAlert::playback); });
    add(kShouldUpdatePlayerUINotification, [this](const auto&) { refreshActiveMediaItem(); });
}

// ---- The active item.

void OVPlayerVM::storeActiveItem(std::shared_ptr<OVMediaItem> item) {
    activeItem_ = std::move(item);
    // The qualified call reaches the base class version. The override here would resolve the
    // reference and come back to this method.
    OVPlayerControl::setActiveMediaItem(mediaItemRef(activeItem_));
}

// Stores the item first and checks it afterwards, so the item is already active while the answer
// is pending. Null clears the item, and nothing is checked while a station is loaded.
void OVPlayerVM::setActiveItem(std::shared_ptr<OVMediaItem> item) {
    storeActiveItem(item);
    if (isRadioActive() || !item) {
        return;
    }
    checkActiveItemAvailability(item);
}

// An item found missing stays active; playback is paused and the user is told. The alert comes
// from the services if one was supplied there, otherwise from the app's own alerts.
void OVPlayerVM::checkActiveItemAvailability(const std::shared_ptr<OVMediaItem>& item) {
    // The token expires with this object, so an answer that comes later returns before touching
    // `this`.
    std::weak_ptr<bool> alive = alive_;
    item->checkAvailability([this, alive](bool available) {
        if (available || !alive.lock()) {
            return;
        }
        if (mediaPlayer_) {
            mediaPlayer_->pausePlayback();
        }
        if (services_.showFileDeletedAlert) {
            services_.showFileDeletedAlert();
        } else {
            OVAlerts::showFileDeletedAlert();
        }
    });
}

// False without a media player, so callers that got true may use `mediaPlayer_` without testing
// it.
bool OVPlayerVM::isRadioActive() const {
    return mediaPlayer_ && OVRadioMusicQueue::isStation(mediaPlayer_->activeMediaItem());
}

void OVPlayerVM::updateItem() {
    storeActiveItem(mediaPlayer_ ? mediaPlayer_->activeMediaItem() : nullptr);
}

// No reference clears the active item, and so does one that resolves to nothing.
void OVPlayerVM::setActiveMediaItem(std::optional<OVMediaItemRef> item) {
    setActiveItem(item ? mediaItemForRef(*item) : nullptr);
}

// Takes the item from the queue that matches what the player has loaded. If that queue has no
// current item, the active item is cleared.
void OVPlayerVM::refreshActiveMediaItem() {
    if (isRadioActive()) {
        storeActiveItem(radioMusicQueue_ ? radioMusicQueue_->activeRadioItem() : nullptr);
        return;
    }
    storeActiveItem(currentItemOf(musicPlayQueue_));
}

// Unlike a refresh, this leaves the active item as it is when the queue has no current one.
void OVPlayerVM::adoptQueueCurrentItem() {
    if (std::shared_ptr<OVMediaItem> current = currentItemOf(musicPlayQueue_)) {
        storeActiveItem(std::move(current));
    }
}

void OVPlayerVM::clearCurrentItem() {
    storeActiveItem(nullptr);
}

// Tries the cheapest and most exact source first: the active item, then the library store, then
// file items made earlier, and last a new item built from the path. Callers therefore get an
// existing object for a known identifier where one is still alive. Returns null if no source fits.
std::shared_ptr<OVMediaItem> OVPlayerVM::mediaItemForRef(const OVMediaItemRef& ref) const {
    if (activeItem_ && !ref.identifier.empty() && activeItem_->identifier() == ref.identifier) {
        return activeItem_;
    }
    if (!ref.identifier.empty()) {
        const std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator =
            musicPlayQueue_ && musicPlayQueue_->localStoreCoordinator() ? musicPlayQueue_->localStoreCoordinator()
                                                                        : OVMusicLocalStoreCoordinator::shared();
        if (std::shared_ptr<OVMediaItem> stored =
                coordinator ? coordinator->fetchMediaItemsSync(ref.identifier) : nullptr) {
            return stored;
        }
        if (auto known = fileItems_.find(ref.identifier); known != fileItems_.end()) {
            // The map holds items weakly, so an entry can outlive its item; in that case the path
            // below is used to build a new one.
            if (std::shared_ptr<OVMediaItem> item = known->second.lock()) {
                return item;
            }
        }
    }
    // With an empty path the identifier is tried instead, so a reference whose identifier is
    // "/Music/a.mp3" still finds its file.
    const std::string path = pathOf(ref.path.empty() ? ref.identifier : ref.path);
    if (path.empty()) {
        return nullptr;
    }
    std::shared_ptr<OVMediaItem> item = OVFinderMediaItem::make(path, ref.identifier);
    // Dropping dead entries before each insert keeps the map from growing with items nobody holds
    // any more.
    std::erase_if(fileItems_, [](const auto& entry) { return entry.second.expired(); });
    fileItems_[item->identifier()] = item;
    return item;
}

// ---- Commands.

OVPlayerControl::Status OVPlayerVM::playerStatus() const {
    // The status is carried over by number, so both enums must keep the same values for the same
    // states. A change to one has to be made in the other.
    return mediaPlayer_ ? static_cast<Status>(static_cast<int64_t>(mediaPlayer_->playerStatus()))
                        : Status::uninitialized;
}

void OVPlayerVM::pausePlayback() {
    if (mediaPlayer_) {
        mediaPlayer_->pausePlayback();
    }
}

// Resumes the loaded station or song, then settles the wish to play from a collection when nothing
// is active. The availability answer may come after this method has returned, so the steps at the
// end must not rely on playback having started.
void OVPlayerVM::startPlayback() {
    bool resumed = false;
    if (isRadioActive()) {
        if (!net::Reachability::shared().isInternetReachable()) {
            if (mediaPlayer_) {
                // Offline, the station is not resumed; the failure goes through the player's error
                // reporting, and the pending flags stay as they are.
                mediaPlayer_->reportPlaybackError(fnd::Error(kNetworkFailureDomain, kNetworkFailureCode));
            }
            return;
        }
        // The answer took no time here, but the player may have moved on from the station meanwhile elsewhere.
        if (isRadioActive()) {
            mediaPlayer_->resumePlayback();
            resumed = true;
        }
    }
    if (!resumed) {
        // A song is resumed only once its file is confirmed. If it is gone, the player is paused
        // and the alert shown instead.
        if (activeItem_) {
            std::weak_ptr<bool> alive = alive_;
            activeItem_->checkAvailability([this, alive](bool available) {
                if (!alive.lock() || !mediaPlayer_) {
                    return;
                }
                if (available) {
                    mediaPlayer_->resumePlayback();
                    return;
                }
                mediaPlayer_->pausePlayback();
                if (services_.showFileDeletedAlert) {
                    services_.showFileDeletedAlert();
                } else {
                    OVAlerts::showFileDeletedAlert();
                }
            });
        } else if (mediaPlayer_) {
            // Without an active item there is nothing to check, so the player is simply told to
            // resume.
            mediaPlayer_->resumePlayback();
        }
    }
    if (activeItem_) {
        // An active item settles the wish recorded by markActiveItemPending(), so the flag is
        // taken back and the collection is not fetched.
        defaults()->setBool(kMusicPlayerShouldSetActiveItem, false);
        return;
    }
    // The refill runs only if the queue answers true to the request.
    if (musicPlayQueue_ && musicPlayQueue_->setShouldSetActiveItem(true)) {
        defaults()->setBool(kShouldRemovePreviousItems, false);
        refillFromActiveCollection();
    }
}

void OVPlayerVM::refillFromActiveCollection() {
    // Emptying the up-next list alone would leave nothing for the pending wish to play; filling it again from the
    // active collection lets the commit play its first item.
    const OVMusicPlayerQueue::Collection& collection = musicPlayQueue_->activeCollection();
    const std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator = musicPlayQueue_->localStoreCoordinator()
                                                                          ? musicPlayQueue_->localStoreCoordinator()
                                                                          : OVMusicLocalStoreCoordinator::shared();
    // Only a collection from the local source can be fetched again through this store; for others
    // the queue is left untouched.
    if (!collection || !coordinator || collection->mediaSource() != OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
        return;
    }
    // The fetch must not keep the queue alive, so an answer that finds it gone is dropped.
    std::weak_ptr<OVMusicPlayerQueue> weakQueue = musicPlayQueue_;
    coordinator->fetchSmartCollections(
        collection->identifier(),
        [weakQueue](std::optional<OVMusicLocalStoreCoordinator::MediaItems> items, std::optional<fnd::Error>) {
            if (auto queue = weakQueue.lock()) {
                queue->replaceItemsOfCollection(std::move(items), nullptr);
            }
        });
}

// Records that playback should begin with the active collection, and returns true only if it did
// so. That takes an empty active item, a queue with no current item and a collection to play from.
// The flag is cleared by startPlayback() once an item is active.
bool OVPlayerVM::markActiveItemPending() {
    if (activeItem_ || !musicPlayQueue_ || musicPlayQueue_->currentPlayingItem() ||
        !musicPlayQueue_->activeCollection()) {
        return false;
    }
    defaults()->setBool(kMusicPlayerShouldSetActiveItem, true);
    return true;
}

bool OVPlayerVM::canStartActiveQueueItem() const {
    if (!mediaPlayer_) {
        return false;
    }
    const OrvoPlayerStatus status = mediaPlayer_->playerStatus();
    // Only a player that is uninitialized or prepared qualifies, so a playing or paused one
    // answers false even when its queue has an item.
    if (status != OrvoPlayerStatus::uninitialized && status != OrvoPlayerStatus::prepared) {
        return false;
    }
    if (isRadioActive()) {
        return radioMusicQueue_ && radioMusicQueue_->activeRadioItem();
    }
    return musicPlayQueue_ && musicPlayQueue_->currentPlayingItem();
}

// A station has no successor, so next only makes the current station active again. For songs the
// queue moves first and its new current item is then adopted.
void OVPlayerVM::playNext() {
    if (isRadioActive()) {
        if (radioMusicQueue_ && radioMusicQueue_->activeRadioItem()) {
            setActiveItem(radioMusicQueue_->activeRadioItem());
        }
        return;
    }
    if (!musicPlayQueue_) {
        return;
    }
    musicPlayQueue_->playNext();
    // If the queue has no current item after the move, the previous active item stays.
    if (std::shared_ptr<OVMediaItem> current = musicPlayQueue_->currentPlayingItem()) {
        setActiveItem(std::move(current));
    }
}

// Mirrors playNext(): a station is activated again, while a song steps the queue back and takes
// over its current item.
void OVPlayerVM::playPrevious() {
    if (isRadioActive()) {
        if (radioMusicQueue_ && radioMusicQueue_->activeRadioItem()) {
            setActiveItem(radioMusicQueue_->activeRadioItem());
        }
        return;
    }
    if (!musicPlayQueue_) {
        return;
    }
    musicPlayQueue_->playPrevious();
    if (std::shared_ptr<OVMediaItem> current = musicPlayQueue_->currentPlayingItem()) {
        setActiveItem(std::move(current));
    }
}

// Dropped files are ignored while a station is loaded.
void OVPlayerVM::addDroppedItemsToQueue(const std::vector<std::shared_ptr<OVMediaItem>>& items) {
    if (isRadioActive() || !musicPlayQueue_) {
        return;
    }
    // This must be decided before the append, which would make the list non-empty. Dropping onto
    // an empty list turns auto play on; with three items already waiting it is turned off.
    musicPlayQueue_->setShouldAutoPlay(musicPlayQueue_->orderedUpNextItems().empty());
    musicPlayQueue_->appendToUpNext(items, OVMusicPlayerQueue::UpNextCompletion::shuffleOrRepeat);
    fnd::NotificationCenter::defaultCenter().post(kReloadPlayerQueueListNotification, this);
}

// References that cannot be resolved are skipped. If none is left, the queue, its auto play
// setting and its listeners are not touched.
void OVPlayerVM::addDroppedItemsToQueue(const std::vector<OVMediaItemRef>& items) {
    std::vector<std::shared_ptr<OVMediaItem>> resolved;
    for (const OVMediaItemRef& ref : items) {
        if (std::shared_ptr<OVMediaItem> item = mediaItemForRef(ref)) {
            resolved.push_back(std::move(item));
        }
    }
    if (!resolved.empty()) {
        addDroppedItemsToQueue(resolved);
    }
}

// Differs from a drop in three ways: it also works while a station is loaded, it fills the user's
// own up-next list, and it leaves auto play alone.
void OVPlayerVM::addToUpNext(const std::vector<OVMediaItemRef>& items) {
    if (!musicPlayQueue_) {
        return;
    }
    std::vector<std::shared_ptr<OVMediaItem>> resolved;
    for (const OVMediaItemRef& ref : items) {
        if (std::shared_ptr<OVMediaItem> item = mediaItemForRef(ref)) {
            resolved.push_back(std::move(item));
        }
    }
    musicPlayQueue_->appendToUserUpNext(resolved, OVMusicPlayerQueue::UserUpNextCompletion::plain);
}

void OVPlayerVM::importOpenedItem(const OVMediaItemRef& item, std::function<void(bool success)> completion) {
    std::shared_ptr<OVMediaItem> resolved = mediaItemForRef(item);
    const std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator =
        musicPlayQueue_ && musicPlayQueue_->localStoreCoordinator() ? musicPlayQueue_->localStoreCoordinator()
                                                                    : OVMusicLocalStoreCoordinator::shared();
    // The completion is called with false at once when the item, the queue or the store is
    // missing, so the caller is not left waiting.
    if (!resolved || !musicPlayQueue_ || !coordinator) {
        completion(false);
        return;
    }
    std::weak_ptr<OVMusicPlayerQueue> weakQueue = musicPlayQueue_;
    coordinator->fetchCollection(
        resolved->identifier(), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem,
        [weakQueue, resolved, completion](std::shared_ptr<OVDataStoreItem> found, std::optional<fnd::Error>) {
            auto queue = weakQueue.lock();
            if (!queue) {
                completion(false);
                return;
            }
            queue->addImportedItems(std::move(found), resolved, completion);
        });
}

void OVPlayerVM::setShouldAutoPlay(bool autoPlay) {
    if (musicPlayQueue_) {
        musicPlayQueue_->setShouldAutoPlay(autoPlay);
    }
}

void OVPlayerVM::playOpenedItem(const OVMediaItemRef& item) {
    if (musicPlayQueue_) {
        musicPlayQueue_->playOpenedItem(mediaItemForRef(item));
    }
}

void OVPlayerVM::collectMediaItems(const std::vector<std::string>& fileURLs,
                                   std::function<void(std::optional<std::vector<OVMediaItemRef>>)> completion) {
    std::vector<fnd::Url> urls;
    for (const std::string& text : fileURLs) {
        // Only absolute paths and file addresses go to the picker; other strings are skipped.
        if (const std::string path = pathOf(text); !path.empty()) {
            urls.push_back(fnd::Url::fileURLWithPath(path));
        }
    }
    // The picker's one rule for what a file or folder holds; folders are walked off the main thread and the answer
    // comes on the main queue, when this view model may already be gone.
    std::weak_ptr<bool> alive = alive_;
    OVFinderPickerModel().collectMediaItems(
        urls, [this, alive, completion = std::move(completion)](OVFinderPickerModel::Items items) {
            std::vector<OVMediaItemRef> found;
            // The token is tested before `fileItems_` is touched. If this object is gone, the
            // completion still runs, but with no result.
            if (alive.lock()) {
                for (const std::shared_ptr<OVMediaItem>& item : items) {
                    const auto file = std::dynamic_pointer_cast<OVFinderMediaItem>(item);
                    if (!file) {
                        continue;
                    }
                    // The item is remembered weakly so that its reference can lead back to the
                    // same object. The reference also carries the path, from which
                    // mediaItemForRef() can build the item again once the entry has expired.
                    fileItems_[file->identifier()] = file;
                    found.push_back(OVMediaItemRef{file->identifier(), file->mediaURL().path()});
                }
            }
            // An empty result is reported as nullopt, not as an empty list.
            completion(found.empty() ? std::nullopt
                                     : std::optional<std::vector<OVMediaItemRef>>(std::move(found)));
        });
}

// ---- Texts and artwork.

std::string OVPlayerVM::activeItemTitle() const {
    if (!activeItem_) {
        return {};
    }
    std::string name = activeItem_->name();
    if (!name.empty()) {
        return name;
    }
    // Only an address known at once titles the item; one that comes later leaves the title empty.
    auto answer = std::make_shared<std::optional<fnd::Url>>();
    // The answer lives in shared storage because the callback may run after this method has
    // returned, when a local variable would no longer exist.
    activeItem_->requestPlayURL([answer](std::optional<fnd::Url> url) { *answer = std::move(url); });
    const std::optional<fnd::Url> url = *answer;
    // For a file at "/Music/song.mp3" the title becomes "song.mp3".
    return url ? url->lastPathComponent() : std::string();
}

// Joins album and artist with the separator. Without an artist only the album is shown, and a
// missing album or a missing item gives the unknown-album text.
std::string OVPlayerVM::activeItemSubtitle() const {
    if (!activeItem_) {
        return kUnknownAlbum;
    }
    std::string subtitle = activeItem_->albumName().value_or(kUnknownAlbum);
    if (const std::optional<std::string> artist = activeItem_->artistName()) {
        subtitle += kAlbumArtistSeparator;
        subtitle += *artist;
    }
    return subtitle;
}

// Only stations have a description; a song or no item at all gets the localized fallback. A
// station of neither type tested below, or one with an empty text, gets it too.
std::string OVPlayerVM::activeItemDescription() const {
    if (!OVRadioMusicQueue::isStation(activeItem_)) {
        return localized(kNoDescriptionAvailable);
    }
    std::string description;
    if (const auto* radio = dynamic_cast<const Radio*>(activeItem_.get())) {
        description = radio->radioDescription();
    } else if (const auto* station = dynamic_cast<const OVRadioMusicQueue::Station*>(activeItem_.get())) {
        description = station->radioDescription();
    }
    if (description.empty()) {
        description = localized(kNoDescriptionAvailable);
    }
    // Line breaks and tabs are taken out so that the text stays on one line.
    std::erase_if(description, [](char c) { return c == '\n' || c == '\t' || c == '\r'; });
    return description;
}

// Without an active item the completion is not called at all. Otherwise a missing image is
// replaced by the default cover, so the receiver need not handle an item without artwork.
void OVPlayerVM::requestActiveItemArtwork(ArtworkCompletion completion) {
    if (!activeItem_) {
        return;
    }
    activeItem_->requestArtwork([completion = std::move(completion)](std::shared_ptr<ui::Image> image) {
        completion(image ? std::move(image) : ui::Image::named(kDefaultAlbumArt));
    });
}

std::optional<OVNowPlaying> OVPlayerVM::nowPlaying() const {
    if (!activeItem_) {
        return std::nullopt;
    }
    OVNowPlaying playing;
    playing.identifier = activeItem_->identifier();
    playing.title = activeItemTitle();
    playing.artist = activeItem_->artistName().value_or(std::string());
    playing.album = activeItem_->albumName().value_or(std::string());
    // The length belongs to whatever the player has loaded, which can differ from the active item.
    // It is filled in only when both identifiers match, and otherwise keeps its default.
    if (mediaPlayer_ && mediaPlayer_->activeMediaItem() &&
        mediaPlayer_->activeMediaItem()->identifier() == playing.identifier) {
        playing.duration = mediaPlayer_->duration();
    }
    return playing;
}

// ---- Sources, crossfade and errors.

int16_t OVPlayerVM::activeSourceType() const {
    const std::shared_ptr<OVBrowserPanel> browser =
        services_.browserPanel ? services_.browserPanel() : OVRouter::sharedRouter().browserViewController();
    if (browser) {
        if (const std::optional<int16_t> selected = browser->selectedSourceType()) {
            return *selected;
        }
    }
    return isRadioActive() ? rawValue(OVMusicDataStoreType::OVMusicDataStoreTypeRadio)
                           : rawValue(OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
}

void OVPlayerVM::applyCrossfadeSettings() {
    const std::shared_ptr<OrvoAudioPlayer> engine = mediaPlayer_ ? mediaPlayer_->mediaPlayer() : nullptr;
    if (engine) {
        engine->setCrossfadeDuration(kCrossfadeDuration);
    }
    const std::shared_ptr<fnd::UserDefaults> stored = defaults();
    // A null object means the setting was never stored, which differs from a stored false. Only
    // then is off written, so an earlier choice survives.
    if (stored->object(kCrossfadeState).isNull()) {
        stored->setBool(kCrossfadeState, false);
    }
    const bool crossfade = stored->boolForKey(kCrossfadeState);
    // The setting is stored even without an audio engine; only passing it on needs one.
    if (engine) {
        engine->setEnableCrossfade(crossfade);
    }
}

// Picks one alert for the reported error and then pauses. If the notice carries no error, or one
// that cannot be read, no alert is shown but playback is still paused.
void OVPlayerVM::handlePlaybackErrorNotification(const fnd::NotificationCenter::Notification& notification,
                                                 ErrorAlert fallback) {
    const fnd::Value* entry = notification.userInfo.find(kErrorKey);
    const std::optional<fnd::Error> error = entry ? OrvoMediaPlayer::errorFromValue(*entry) : std::nullopt;
    if (error) {
        // The alert follows what failed, not which notice carried it: a file the helper could not play is a
        // playback error, not a streaming one.
        ErrorAlert alert = fallback;
        if (const std::shared_ptr<OVMediaItem> item = mediaPlayer_ ? mediaPlayer_->activeMediaItem() : nullptr) {
            alert = OVRadioMusicQueue::isStation(item) ? ErrorAlert::radioPlayback : ErrorAlert::playback;
        }
        // The network domain is tested first, so a lost connection shows the network alert for
        // stations and songs alike.
        if (error->domain() == kNetworkFailureDomain) {
            services_.showNetworkAlert ? services_.showNetworkAlert() : OVAlerts::ovShowNetworkAlert();
        } else if (alert == ErrorAlert::radioPlayback) {
            services_.showRadioPlaybackErrorAlert ? services_.showRadioPlaybackErrorAlert(*error)
                                                  : OVAlerts::OVRadioPlayBackErrorTypeAlert(*error);
        } else {
            services_.showPlaybackErrorAlert ? services_.showPlaybackErrorAlert(*error)
                                             : OVAlerts::OVPlayBackErrorTypeAlert(*error);
        }
    }
    pausePlayback();
}
