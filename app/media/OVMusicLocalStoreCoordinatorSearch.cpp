/*
 * Finds songs and collections in the local music store by name, by the collection they sit in, or
 * by identifier. The two request methods, searchItems and fetchPlaylistsContainingItem, return a
 * request object, do their work on the store queue and pass the outcome on through deliver. The
 * by-name searches share runSearch, which runs the query inside the private context's block and
 * turns the matches into pooled items before that block ends. fetchMediaItemsSync is the
 * exception: it blocks its caller and returns the item directly.
 */
#include "app/media/OVMediaStoreQuery.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "platform/foundation/Log.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <functional>
#include <utility>

namespace {

using Coordinator = OVMusicLocalStoreCoordinator;

constexpr const char* kLogComponent = "OVMusicLocalStoreCoordinator";
constexpr const char* kMediaEntity = "OVMedia";
constexpr const char* kCollectionEntity = "OVMediaCollection";
constexpr const char* kBelongsToKey = "belongs_To";

// Copies a typed list into the common Items list, so that songs and collections can share one
// completion type. No list and an empty list both come out empty here, so a caller has to check
// for an error first, as searchItems does.
template <class Items> Coordinator::Items asItems(const std::optional<Items>& items) {
    return items ? Coordinator::Items(items->begin(), items->end()) : Coordinator::Items();
}

// The player's own lists and the root are collections too, but never a playlist the user made.
bool isUserPlaylist(const std::string& identifier) {
    for (const char* fixed : {Coordinator::kRootPlaylist, Coordinator::kUserUpNextQueue, Coordinator::kUpNextQueue,
                              Coordinator::kPreviousItemsQueue}) {
        // The left side is a std::string, so this compares characters, not pointers. The match is
        // exact and case-sensitive.
        if (identifier == fixed) {
            return false;
        }
    }
    return true;
}

// Runs one search in the private context and hands the matches, as the pool's items (`pooled` is the coordinator's
// pooledMediaItems or pooledCollections), to the completion inside that block; or the fetch's error.
template <class Pooled, class Completion>
void runSearch(Coordinator& self, const OVMediaStoreQuery& query, Pooled pooled, const Completion& completion) {
    // The local shared pointer keeps the context alive until its block has returned.
    std::shared_ptr<store::ManagedObjectContext> context = self.privateObjectContext();
    // The block finishes before this call returns, which is why capturing everything by reference
    // works.
    context->performBlockAndWait([&] {
        fnd::Expected<Coordinator::Objects> objects = query.execute(*context);
        if (!objects) {
            completion(std::nullopt, objects.error());
            return;
        }
        // `pooled` is a pointer to a member function, so it needs std::invoke to be called on
        // `self`.
        completion(std::invoke(pooled, self, *objects), std::nullopt);
    });
}

} // namespace

OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::searchItems(std::shared_ptr<OVDataStoreItemCollection> collection, bool mediaItems,
                                          std::optional<std::string> text, ItemsCompletion completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    // The work owns copies of all its inputs, so it does not depend on the stack frame of this
    // call.
    onStoreQueue([request, collection = std::move(collection), mediaItems, text = std::move(text),
                  completion = std::move(completion)](Coordinator& self) {
        // The searches call back inside their private block.
        auto hand = [&](std::optional<Items> items, std::optional<fnd::Error> error) {
            deliver(request,
                    [completion, items = std::move(items), error = std::move(error)] { completion(items, error); });
        };
        // No match is an empty list, not none.
        auto found = [&](const auto& items, std::optional<fnd::Error> error) {
            // An error passes on none plus the error; otherwise the list is present even when
            // empty. A search for "zzz" that matches nothing thus gives an empty list and no
            // error.
            hand(error ? std::nullopt : std::optional<Items>(asItems(items)), error);
        };
        // A collection takes precedence over `mediaItems`: a search inside a playlist gives songs
        // even when `mediaItems` is false.
        if (collection) {
            self.searchMediaInCollection(collection, text, found);
        } else if (mediaItems) {
            self.searchMediaByName(text, found);
        } else {
            self.searchCollectionsByName(text, found);
        }
    });
    return request;
}

void OVMusicLocalStoreCoordinator::searchMediaByName(const std::optional<std::string>& text,
                                                     const MediaItemsCompletion& completion) {
    OVMediaStoreQuery query(kMediaEntity);
    query.matchingName(text);
    runSearch(*this, query, &Coordinator::pooledMediaItems, completion);
}

void OVMusicLocalStoreCoordinator::searchCollectionsByName(const std::optional<std::string>& text,
                                                           const CollectionsCompletion& completion) {
    OVMediaStoreQuery query(kCollectionEntity);
    query.matchingName(text);
    runSearch(*this, query, &Coordinator::pooledCollections, completion);
}

void OVMusicLocalStoreCoordinator::searchMediaInCollection(const std::shared_ptr<OVDataStoreItemCollection>& collection,
                                                           const std::optional<std::string>& text,
                                                           const MediaItemsCompletion& completion) {
    // Without a collection the completion is called directly, outside the private block, with an
    // empty list and no error.
    if (!collection) {
        completion(MediaItems(), std::nullopt);
        return;
    }
    OVMediaStoreQuery query(kMediaEntity);
    // ANY makes a song match when at least one of its collections has the identifier, and the name
    // condition must hold as well. The identifier is passed as an argument, not pasted into the
    // predicate text, so quotes in it cannot change the predicate.
    query.matchingName(text).where("ANY belongs_To.identifier == %@", {fnd::Value(collection->identifier())});
    runSearch(*this, query, &Coordinator::pooledMediaItems, completion);
}

OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchPlaylistsContainingItem(const std::string& mediaIdentifier,
                                                           CollectionsCompletion completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    onStoreQueue([request, mediaIdentifier, completion = std::move(completion)](Coordinator& self) {
        // Both stay none unless the callback below fills them. An unknown song is therefore
        // reported as no list and no error, which differs from a failed fetch.
        std::optional<Collections> playlists;
        std::optional<fnd::Error> error;
        self.fetchMediaSync(mediaIdentifier, [&](const Object& media, std::optional<fnd::Error> fetchError) {
            if (fetchError) {
                error = std::move(fetchError);
                return;
            }
            if (!media) {
                return;
            }
            Objects kept;
            // Filtering comes before pooling, so the root and the queues are not turned into
            // pooled items here.
            for (const Object& collection : media->objects(kBelongsToKey)) {
                const std::string* identifier = collection->value("identifier").asString();
                // A collection without a string identifier cannot be judged and is left out.
                if (identifier && isUserPlaylist(*identifier)) {
                    kept.push_back(collection);
                }
            }
            // A stored song in no playlist gets an empty list; only an unknown song gets none.
            playlists = self.pooledCollections(kept);
        });
        deliver(request, [completion, playlists = std::move(playlists), error = std::move(error)] {
            completion(playlists, error);
        });
    });
    return request;
}

std::shared_ptr<OVMediaItem> OVMusicLocalStoreCoordinator::fetchMediaItemsSync(const std::string& mediaIdentifier) {
    // Fetched in the private context's own block: the store queue may be the caller, and it never waits for the
    // main thread.
    OVMediaStoreQuery query(kMediaEntity);
    query.where("identifier == %@", {fnd::Value(mediaIdentifier)});
    std::shared_ptr<OVMediaItem> item;
    std::shared_ptr<store::ManagedObjectContext> context = privateObjectContext();
    context->performBlockAndWait([&] {
        fnd::Expected<Objects> objects = query.execute(*context);
        if (!objects) {
            // A failed fetch is only logged. The caller gets null, just as for an identifier that
            // is not stored.
            fnd::Log::error(kLogComponent, "error " + objects.error().localizedDescription());
            return;
        }
        if (!objects->empty()) {
            // Pooling happens inside the block, while the managed object may be used. If several
            // objects matched, the last one is taken.
            item = pooledMediaItem(objects->back());
        }
    });
    return item;
}
