#pragma once

#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/music/OVMusicPlayerDataSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVDefaults;
class OVMusicLocalStoreCoordinator;
class OVMusicPlayQueueDelegate;
class OVMusicQueuePersistence;

// The section the current item was taken from, as stored under "MusicQueueSectionType". Only 0 and 1 are written.
enum class OVQueueSectionType : int64_t { ovUpNext = 0, ovUserUpNext = 1, ovActiveItem = 2 };

// The music player's one play queue: the history, the user's up-next list and the up-next list taken from the active
// collection around the current item. It decides what the player loads, applies repeat and shuffle, and hands items
// to the player through its delegate. Each list has a twin in the media store (a collection's record list), kept in
// step by the list primitives, so the queue comes back after a restart (restore and save live in
// OVMusicQueuePersistence).
//
// Items are compared by identifier everywhere. Main thread only; store answers arrive on the main queue and hold the
// queue weakly, so make it through std::make_shared.
class OVMusicPlayerQueue : public OVMusicPlayerDataSource, public std::enable_shared_from_this<OVMusicPlayerQueue> {
public:
    using Item = std::shared_ptr<OVMediaItem>;
    using Items = std::vector<Item>;
    using Collection = std::shared_ptr<OVDataStoreItemCollection>;
    // A uniform draw in [0, bound); replaceable so that a shuffle is exact in tests.
    using RandomSource = std::function<size_t(size_t bound)>;

    // Defaults keys.
    static constexpr const char* kSectionTypeKey = "MusicQueueSectionType";
    static constexpr const char* kRepeatModeKey = "MusicPlayerRepeatMode";
    static constexpr const char* kShuffleModeKey = "MusicPlayerShuffleMode";
    static constexpr const char* kShouldRemovePreviousItemsKey = "ShouldREmovePreviousItems";
    static constexpr const char* kOriginalOrderListKey = "MusicPlayerOriginalOrderList";
    static constexpr const char* kShouldSetActiveItemKey = "MusicPlayerShouldSetActiveItem";
    static constexpr const char* kActiveItemKey = "MusicPlayerActiveItemIden";
    static constexpr const char* kActiveCollectionKey = "MusicPlayerActiveCollectionIden";
    static constexpr const char* kActiveCollectionSourceKey = "MusicPlayerActiveCollectionSource";
    static constexpr const char* kActiveRadioItemKey = "ActiveRadioItem";
    static constexpr const char* kRadioOrvoStateKey = "kRadioOrvoState";
    // Notifications (default centre, object = the queue).
    static constexpr const char* kShouldUpdatePlayerUINotification = "shouldUpdatePlayerUINotification";
    static constexpr const char* kShouldAutoPlayKey = "shouldAutoPlay";
    static constexpr const char* kUpdateNavigationUINotification = "UpdateNavigationUINotification";
    // Record list keys of a queue entry.
    static constexpr const char* kMediaIdKey = "MediaId";
    static constexpr const char* kMediaSourceKey = "MediaSource";

    // What runs once an up-next append has committed (or at once when it was given no items).
    enum class UpNextCompletion {
        notify,          // posts "UpdateNavigationUINotification"
        shuffleOrRepeat, // shuffles when shuffle is on, else applies the repeat mode; then shouldAutoPlay = false
        repeatAndNotify, // applies the repeat mode, then posts
    };
    // What runs once a user up-next append has committed.
    enum class UserUpNextCompletion {
        plain,    // posts "UpdateNavigationUINotification"
        autoplay, // with nothing current: shouldAutoPlay = true and playNextOrStop; the local playlists refresh; posts
    };
    // Which of the three lists a removal works on.
    enum class List { previous, upNext, userUpNext };

    static const std::shared_ptr<OVMusicPlayerQueue>& sharedQueue();

    OVMusicPlayerQueue();
    ~OVMusicPlayerQueue() override;
    OVMusicPlayerQueue(const OVMusicPlayerQueue&) = delete;
    OVMusicPlayerQueue& operator=(const OVMusicPlayerQueue&) = delete;

    // ---- Persistence (OVMusicQueuePersistence does the work).
    // Rebuilds the current item, the three lists and the active collection from the defaults and the store.
    void restore();
    // Writes the three lists to the store.
    void save();

    // ---- Navigation (OVMusicPlayerQueueNavigation.cpp).
    // The remote control's entries: playNext / playPrevious with their result dropped.
    void playNextItem();
    void playPreviousItem();
    // The current item's name; empty when there is none.
    std::string currentPlayingItemTitle() const;
    // Repeat 1 or 2, either up-next list non-empty, or a current item.
    bool canPlayNext() override;
    // Repeat 1, the history non-empty, or a current item.
    bool canPlayPrevious();
    // Steps forward and plays; the new current item.
    Item playNext() override;
    // Steps back and plays; the new current item. With an empty history the current item starts again.
    Item playPrevious();
    // Takes the next item out of its list (the user's first); nothing plays.
    Item takeNextItem();
    // Plays the next item, or unloads the player when both up-next lists are empty (the repeat mode is not asked).
    void playNextOrStop();
    // Makes the item current and loads it (the same identifier restarts it; none unloads the player). Never touches
    // the lists.
    void playItem(Item item);
    // playItem for files opened from the file manager: playback always starts.
    void playOpenedItem(Item item);
    // The user double-clicked the item in the up-next panel.
    void playQueuedItem(Item item);
    // Plays an item of a collection, which becomes the active one.
    void playItemInCollection(Item item, Collection collection);
    // A station takes over the player; the lists stay, so music resumes where it left off.
    void releaseCurrentItemForRadio();
    // Brings the effects state back after radio playback; run at the end of every play routine.
    void restoreOrvoState();
    // For true: with nothing current but an active collection, remembers that the next up-next commit plays its
    // first item and answers true; else false. For false: forgets it.
    bool setShouldSetActiveItem(bool state);
    void applyRepeatMode();
    void refillForRepeatAll();
    // History, the current item unless it came from the user's list, then the up-next list.
    Items allQueueItems() const;
    void setShuffleMode(bool on);
    void shuffleUpNext();
    // Items were deleted from the library: they leave the lists (when a collection is given and one is active), and
    // a deleted current item moves the queue on or unloads the player.
    void removeDeletedItems(const Items& items, Collection collection);
    void postPlayerUIUpdate();
    // Rows of the up-next panel: both lists plus a header for each non-empty one.
    int64_t numberOfQueueRows() const;
    // The element of the combined list (user up-next then up-next); none outside it.
    Item itemAtQueueIndex(int64_t index) const;
    // First position of the item's identifier in the combined list; -1 when absent.
    int64_t queueIndexOfItem(const Item& item) const;

    // ---- Editing (OVMusicPlayerQueueEditing.cpp).
    // Appends at the end of the up-next list. Items of other sources join at once; local files after the store
    // knows them (added when missing). One commit per call, in input order.
    void appendToUpNext(const Items& items, UpNextCompletion completion);
    void appendToUserUpNext(const Items& items, UserUpNextCompletion completion = UserUpNextCompletion::plain);
    // At the front of the user's list, in the given order; no store lookup, no notice.
    void insertUserUpNextItems(const Items& items);
    void addPreviousItems(const Items& items);
    // Removes every element whose identifier is among the items'; posts once when something was asked of a
    // non-empty list.
    void removeItems(const Items& items, List list);
    void removePreviousItems(const Items& items) { removeItems(items, List::previous); }
    void removeUpNextItems(const Items& items) { removeItems(items, List::upNext); }
    void removeUserUpNextItems(const Items& items) { removeItems(items, List::userUpNext); }
    // Takes the first occurrence of each item's identifier out of "MusicPlayerOriginalOrderList".
    void removeFromOriginalOrder(const Items& items);
    // Removes that one row of the up-next panel (that occurrence, not every copy). A row outside the lists changes
    // nothing and runs no completion.
    void removeUpNextRow(int64_t row, bool inUserUpNext, std::function<void(bool)> completion);
    // Moves one row inside its section (combined rows; the up-next section's are shifted by the user's count).
    void moveQueueRow(int64_t from, int64_t to, bool inUserUpNext);
    void moveUserUpNextItem(int64_t from, int64_t to);
    void moveUpNextItem(int64_t from, int64_t to);
    // Stores the items in a playlist ("All Songs" or none: in the store alone); the lists do not change.
    void addItemsToPlaylist(const Items& items, Collection playlist);
    // Makes the collection active and remembers it (both keys, always).
    void setActiveCollection(Collection collection);
    // Re-reads the active collection and rebuilds history and up-next around the item.
    void reloadFromActiveCollection(Item currentItem);
    void replaceItemsOfCollection(std::optional<Items> items, Item currentItem);
    // Play with nothing current but an active collection (after setShouldSetActiveItem answered true): reads the
    // active collection into the up-next list, whose commit then plays its first item.
    void refillFromActiveCollection();
    // Re-reads when the item is the active collection.
    void reloadIfActiveCollection(std::shared_ptr<OVDataStoreItem> item);
    // The router's lookup of an opened file: an unknown file is added to the store; the completion runs with true.
    void addImportedItems(std::shared_ptr<OVDataStoreItem> lookupResult, Item item,
                          std::function<void(bool)> completion);

    // ---- State.
    const Collection& activeCollection() const { return activeCollection_; }
    // The current item; none when nothing is loaded.
    Item currentPlayingItem() const { return currentPlayingItem_; }
    const Items& orderedUserUpNextItems() const { return orderedUserUpNextItems_; }
    const Items& orderedUpNextItems() const { return orderedUpNextItems_; }
    const Items& orderedPreviousItems() const { return orderedPreviousItems_; }
    const Collection& userUpNextPlayList() const { return userUpNextPlayList_; }
    const Collection& upNextPlayList() const { return upNextPlayList_; }
    const Collection& previousPlayList() const { return previousPlayList_; }
    // Attaches a list's store collection (the restore does; until then edits change the ordered items alone).
    void setPlayList(List list, Collection collection);
    bool shouldAutoPlay() const { return shouldAutoPlay_; }
    void setShouldAutoPlay(bool state) { shouldAutoPlay_ = state; }
    std::shared_ptr<OVMusicPlayQueueDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly.
    void setDelegate(const std::shared_ptr<OVMusicPlayQueueDelegate>& player) { delegate_ = player; }
    // The player view model, held weakly; the queue never calls it.
    std::shared_ptr<void> playerDelegate() const { return playerDelegate_.lock(); }
    void setPlayerDelegate(const std::shared_ptr<void>& model) { playerDelegate_ = model; }
    // The store the lists are kept in: the shared coordinator, made on first use, unless one was given.
    const std::shared_ptr<OVMusicLocalStoreCoordinator>& localStoreCoordinator();
    void setLocalStoreCoordinator(std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator);
    void setRandomSource(RandomSource source) { random_ = std::move(source); }

private:
    friend class OVMusicQueuePersistence;

    OVDefaults& userDefaults();
    int64_t recordedSection();
    void recordSection(OVQueueSectionType section);
    int64_t repeatMode();
    bool shouldRemovePreviousItems();
    void setShouldRemovePreviousItems(bool state);
    bool shuffleMode();
    // The list's ordered items and its store collection.
    Items& orderedItems(List list);
    Collection& playList(List list);
    // Writes a list's twin back through its collection and tells the persistence.
    void writePlayList(List list, std::vector<OVMixedSourceRecord> entries);
    // The common steps of playItem and playOpenedItem.
    void loadCurrentItem(Item item, bool alwaysStart);
    // Makes the item current in the defaults ("MusicPlayerActiveItemIden", no radio station any more).
    void rememberCurrentItem(const Item& item);
    void trimUpNext(const Item& old);
    void trimUserUpNext(const Item& old);
    // Removes the elements at these positions of the list and their own entries in the twin (matched by identifier
    // and occurrence, so entries of unresolved items stay); posts once.
    void removePositions(List list, std::vector<size_t> positions);
    // Resolves an append's items in input order (local files once the store knows them), then calls `commit` with
    // them and their entries; synchronously when no item is a local file.
    void resolveBatch(const Items& items, std::function<void(Items, std::vector<OVMixedSourceRecord>)> commit);
    void commitUpNext(Items items, std::vector<OVMixedSourceRecord> entries, UpNextCompletion completion);
    void commitUserUpNext(Items items, std::vector<OVMixedSourceRecord> entries, UserUpNextCompletion completion);
    void runUpNextCompletion(UpNextCompletion completion);
    // Resolves identifiers to items in their order, unresolved ones left out: the queue's own items (and
    // `alsoKnown`) first, then the store for the rest, then the music library. `done` runs on the main thread, at
    // once when all were known.
    void resolveIdentifiers(std::vector<std::string> identifiers, const Items& alsoKnown,
                            std::function<void(Items)> done);
    // Reads the active Music-library collection's songs into the lists around `currentItem`; false when there is
    // no Music library to ask.
    bool loadMusicLibraryCollection(Item currentItem);
    void restoreOriginalOrder();
    void postNavigationUpdate();
    void postShouldUpdatePlayerUI(bool autoPlay);
    void refreshLocalPlaylists();
    void moveItem(List list, int64_t from, int64_t to);

    // The data model.
    Collection activeCollection_;
    Item currentPlayingItem_;
    std::shared_ptr<OVDefaults> userDefaults_;
    Collection userUpNextPlayList_;
    Collection upNextPlayList_;
    Collection previousPlayList_;
    Items orderedUserUpNextItems_;
    Items orderedUpNextItems_;
    Items orderedPreviousItems_;
    std::shared_ptr<OVMusicLocalStoreCoordinator> localStoreCoordinator_;
    bool shouldAutoPlay_ = false;
    std::weak_ptr<OVMusicPlayQueueDelegate> delegate_;
    std::weak_ptr<void> playerDelegate_;

    RandomSource random_;
};
