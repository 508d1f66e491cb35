#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OVMusicDataStoreType.h"
#include "app/media/OVStoreFetchRequest.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class DispatchQueue;
}
namespace store {
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
} // namespace store

// The music player's library store: stored tracks ("OVMedia"), playlists and queue lists ("OVMediaCollection") and
// play records ("OVPlayDate") in "Orvo3DMusicQueue.storedata", with every read and write of it.
//
// Threads: callers and completions on the main thread (completions always asynchronously, never on the caller's
// stack, but for renameItem's refusal of an empty name). Asynchronous operations start on the serial store queue
// "com.lumentide.orvo3D.MusicData" and touch stored objects only inside the private context's blocks; the store queue
// never waits for the main thread. Values a completion hands to the main queue are read inside the private block. The
// item pool is guarded by its own mutex.
//
// Identifiers are unique per entity (a unique index): a stored item or collection is reused, never inserted twice.
class OVMusicLocalStoreCoordinator : public std::enable_shared_from_this<OVMusicLocalStoreCoordinator> {
    struct Key {};

public:
    using Object = std::shared_ptr<store::ManagedObject>;
    using Objects = std::vector<Object>;
    using Request = std::shared_ptr<OVStoreFetchRequest>;
    using MediaItems = std::vector<std::shared_ptr<OVMediaItem>>;
    using Collections = std::vector<std::shared_ptr<OVDataStoreItemCollection>>;
    using Items = std::vector<std::shared_ptr<OVDataStoreItem>>;
    using MediaItemsCompletion = std::function<void(std::optional<MediaItems>, std::optional<fnd::Error>)>;
    using CollectionsCompletion = std::function<void(std::optional<Collections>, std::optional<fnd::Error>)>;
    using ItemsCompletion = std::function<void(std::optional<Items>, std::optional<fnd::Error>)>;
    using ItemCompletion = std::function<void(std::shared_ptr<OVDataStoreItem>, std::optional<fnd::Error>)>;
    using ErrorCompletion = std::function<void(std::optional<fnd::Error>)>;
    using ObjectCompletion = std::function<void(Object, std::optional<fnd::Error>)>;
    using ObjectsCompletion = std::function<void(std::optional<Objects>, std::optional<fnd::Error>)>;

    static constexpr const char* kStoreFileName = "Orvo3DMusicQueue.storedata";
    static constexpr const char* kQueueLabel = "com.lumentide.orvo3D.MusicData";
    static constexpr const char* kRootPlaylist = "RootPlaylist";
    static constexpr const char* kUpNextQueue = "UpNextQueue";
    static constexpr const char* kUserUpNextQueue = "UserUpNextQueue";
    static constexpr const char* kPreviousItemsQueue = "PreviousItemsQueue";
    static constexpr const char* kAllSongs = "All Songs";
    static constexpr const char* kRecentlyAdded = "Recently Added";
    static constexpr const char* kRecentlyPlayed = "Recently Played";
    static constexpr const char* kMostPlayed = "Most Played";
    // Error domains and codes.
    static constexpr const char* kParameterErrorDomain = "OVStoreParameterErrorDomain";          // 304
    static constexpr const char* kFetchFailDomain = "OVMediaItemsFetchFail";                     // 306
    static constexpr const char* kAddFailDomain = "OVAddMediaItemsFail";                         // 308
    static constexpr const char* kAddToCollectionFailDomain = "OVMediaItemsAddToCollectionFail"; // 309
    static constexpr const char* kRemoveFailDomain = "OVRemoveMediaItemsFail";                   // 310

    // ---- Life (OVMusicLocalStoreCoordinator.cpp)
    // The program's one coordinator over the store in `OVDefaults::applicationSupportFolder()`, made on first use;
    // making it runs the fix-up.
    static std::shared_ptr<OVMusicLocalStoreCoordinator> shared();
    // A coordinator of its own over the store file at `storePath` (tests, benchmarks, a second process). Runs the
    // fix-up like the shared one.
    static std::shared_ptr<OVMusicLocalStoreCoordinator> make(std::string storePath);
    OVMusicLocalStoreCoordinator(Key, std::string storePath);
    ~OVMusicLocalStoreCoordinator();
    OVMusicLocalStoreCoordinator(const OVMusicLocalStoreCoordinator&) = delete;
    OVMusicLocalStoreCoordinator& operator=(const OVMusicLocalStoreCoordinator&) = delete;

    const std::string& storePath() const { return storePath_; }
    const std::shared_ptr<fnd::DispatchQueue>& dispatchQueue() const { return dispatchQueue_; }
    // Made lazily in the order model, store coordinator, main context, private context. A store that cannot be
    // opened is moved aside (with its -wal and -shm) and a fresh one opened; the error is presented once.
    std::shared_ptr<store::ManagedObjectModel> managedObjectModel();
    std::shared_ptr<store::PersistentStoreCoordinator> persistentStoreCoordinator();
    std::shared_ptr<store::ManagedObjectContext> managedObjectContext();
    std::shared_ptr<store::ManagedObjectContext> privateObjectContext();
    // Private context into the main context, then the main context into the file. Nothing when the private context
    // has no change. A failure is presented and returned, and both contexts go back to what the store holds (the
    // failed changes dropped), so that one refused save does not fail every later one.
    std::optional<fnd::Error> saveContext();
    // Runs the fix-up when "DatabaseMigration" is absent or false, or the launch type is 2.
    void migrateDatabaseIfNeeded();

    // ---- Synchronous lookups and the pool (OVMusicLocalStoreCoordinatorLookups.cpp). The lookups run their
    // handler inside a private-context block and return after it.
    void fetchAllMediaSync(const ObjectsCompletion& completion);
    void fetchCollectionSync(const std::string& identifier, const ObjectCompletion& completion);
    // The handler runs inside a block of `context`; the object handed over is still the private context's.
    void fetchCollectionSyncInContext(const std::shared_ptr<store::ManagedObjectContext>& context,
                                      const std::string& identifier, const ObjectCompletion& completion);
    void fetchMediaSync(const std::string& identifier, const ObjectCompletion& completion);
    // One item object per identifier for the life of the coordinator; media and collections share the table.
    std::shared_ptr<OVMediaItem> pooledMediaItem(const Object& media);
    MediaItems pooledMediaItems(const Objects& media);
    std::shared_ptr<OVDataStoreItemCollection> pooledCollection(const Object& collection);
    Collections pooledCollections(const Objects& collections);
    // The pooled entry under `identifier`, if any (tests and the writers).
    std::shared_ptr<OVDataStoreItem> poolEntry(const std::string& identifier) const;

    // ---- Reads (OVMusicLocalStoreCoordinatorReads.cpp); completions on the main queue, an empty result as none.
    Request fetchCollectionItems(std::optional<std::string> identifier, MediaItemsCompletion completion);
    Request fetchAllMediaItems(MediaItemsCompletion completion);
    Request fetchUserPlaylists(CollectionsCompletion completion);
    Request fetchRecentlyPlayed(std::optional<std::string> searchText, MediaItemsCompletion completion);
    // Media items for `OVMusicLocalStoreItemTypeMediaItem`, collection items otherwise.
    Request fetchRecentlyAdded(OVMusicLocalStoreItemType type, std::optional<std::string> searchText,
                               ItemsCompletion completion);
    Request fetchMostPlayed(std::optional<std::string> searchText, MediaItemsCompletion completion);
    Request fetchSortedMediaItems(std::optional<std::string> identifier, int64_t sortType,
                                  MediaItemsCompletion completion);
    Request fetchCollection(const std::string& identifier, OVMusicLocalStoreItemType type, ItemCompletion completion);
    Request fetchMediaItems(std::vector<std::string> identifiers, MediaItemsCompletion completion);
    Request fetchMediaItemsInOrder(std::vector<std::string> identifiers, MediaItemsCompletion completion);
    // The sort type stored for a collection under "PlaylistSortType": 0 for "All Songs" and 2 for the rest when
    // none (or none in 0...2) is stored.
    static int64_t sortTypeFor(const std::string& identifier);

    // ---- Searches (OVMusicLocalStoreCoordinatorSearch.cpp). The text is only ever a bound argument.
    Request searchItems(std::shared_ptr<OVDataStoreItemCollection> collection, bool mediaItems,
                        std::optional<std::string> text, ItemsCompletion completion);
    void searchMediaByName(const std::optional<std::string>& text, const MediaItemsCompletion& completion);
    void searchCollectionsByName(const std::optional<std::string>& text, const CollectionsCompletion& completion);
    void searchMediaInCollection(const std::shared_ptr<OVDataStoreItemCollection>& collection,
                                 const std::optional<std::string>& text, const MediaItemsCompletion& completion);
    // The user playlists holding the media item (the root and the queue lists left out).
    Request fetchPlaylistsContainingItem(const std::string& mediaIdentifier, CollectionsCompletion completion);
    std::shared_ptr<OVMediaItem> fetchMediaItemsSync(const std::string& mediaIdentifier);

    // ---- Playlists (OVMusicLocalStoreCoordinatorPlaylists.cpp). Synchronous; with no "RootPlaylist" nothing is
    // stored and the completion is not called. The completion gets the save's error, if any.
    void createPlaylist(
        const std::shared_ptr<OVDataStoreItemCollection>& collection,
        const std::function<void(std::shared_ptr<OVDataStoreItemCollection>, std::optional<fnd::Error>)>& completion);

    // ---- Adding (OVMusicLocalStoreCoordinatorAdd.cpp). One transaction per call; one write of each defaults
    // order list per call.
    Request addItems(Items items, std::shared_ptr<OVDataStoreItemCollection> target, bool importOnly,
                     ErrorCompletion completion);

    // ---- Deleting and renaming (OVMusicLocalStoreCoordinatorDelete.cpp).
    Request deleteMediaItems(Items items, std::shared_ptr<OVDataStoreItemCollection> target,
                             ErrorCompletion completion);
    // An empty name fails before the call returns: the completion runs once, at once on the caller's thread, with the
    // 304 error (the one completion that does not wait for the main queue), and nothing is queued.
    Request renameItem(std::shared_ptr<OVDataStoreItem> item, OVMusicLocalStoreItemType type, std::string name,
                       ErrorCompletion completion);

    // ---- Queue lists and play records (OVMusicLocalStoreCoordinatorQueue.cpp).
    // Synchronous: the records replace the list's order; with no such collection only the save and the completion.
    void addMediaItemsToQueueCollection(const std::shared_ptr<OVDataStoreItemCollection>& list,
                                        const std::vector<OVMixedSourceRecord>& records,
                                        const std::function<void()>& completion);
    // Runs on the store queue; the count stops at 32767.
    void recordPlay(const std::shared_ptr<OVDataStoreItem>& item);

    // ---- The names the player and the library browser call (thin aliases).
    Request fetchSmartCollections(std::optional<std::string> identifier, MediaItemsCompletion completion) {
        return fetchCollectionItems(std::move(identifier), std::move(completion));
    }
    Request addMediaItems(std::shared_ptr<OVDataStoreItemCollection> collection, Items items, bool mediaItems,
                          ErrorCompletion completion) {
        return addItems(std::move(items), std::move(collection), mediaItems, std::move(completion));
    }
    Request renameCollection(std::shared_ptr<OVDataStoreItemCollection> collection, std::string name,
                             ErrorCompletion completion) {
        return renameItem(std::move(collection), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist,
                          std::move(name), std::move(completion));
    }
    void insertCollection(
        const std::shared_ptr<OVDataStoreItemCollection>& collection,
        const std::function<void(std::shared_ptr<OVDataStoreItemCollection>, std::optional<fnd::Error>)>& completion) {
        createPlaylist(collection, completion);
    }
    std::optional<fnd::Error> save() { return saveContext(); }

private:
    // Runs `body` on the store queue unless the coordinator is gone by then.
    void onStoreQueue(std::function<void(OVMusicLocalStoreCoordinator&)> body);
    // Calls `deliver` on the main queue unless `request` was cancelled by then.
    static void deliver(const Request& request, std::function<void()> deliver);
    void forgetPooled(const std::string& identifier);
    void putPooled(const std::string& identifier, std::shared_ptr<OVDataStoreItem> item);
    void openStore();
    // saveContext without presenting the failure, for a writer that may retry first.
    std::optional<fnd::Error> saveOrRollBack();
    void reportSaveFailure(const fnd::Error& error);

    const std::string storePath_;
    const std::shared_ptr<fnd::DispatchQueue> dispatchQueue_;
    mutable std::mutex poolMutex_;
    std::map<std::string, std::shared_ptr<OVDataStoreItem>> mediaItemsPool_;
    std::mutex lazyMutex_;
    std::shared_ptr<store::ManagedObjectModel> model_;
    std::shared_ptr<store::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<store::ManagedObjectContext> mainContext_;
    std::shared_ptr<store::ManagedObjectContext> privateContext_;
};
