/*
 * Answers the coordinator's read requests. Each fetch method returns a request handle at once and
 * queues its work on the store queue, where a private context block runs the query and turns
 * stored objects into pooled items. The outcome is then posted to the main queue and dropped there
 * if the handle was cancelled. Simple queries share one template, while reads that need a
 * collection's own order or a synchronous lookup build the same sequence by hand. Callers get an
 * error, a result, or neither when nothing was found; an ordered read by identifiers can bring a
 * list along with its error.
 */
#include "app/media/OVMediaStoreQuery.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVOrderList.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

using Coordinator = OVMusicLocalStoreCoordinator;
using Objects = Coordinator::Objects;
using Request = Coordinator::Request;

constexpr const char* kMediaEntity = "OVMedia";
constexpr const char* kCollectionEntity = "OVMediaCollection";
constexpr const char* kIdentifierKey = "identifier";
constexpr const char* kOrderListKey = "orderList";
constexpr const char* kContainsKey = "contains";
// Follows the link from the media to its play record, so a record that no media links to does not
// make its song count as played.
constexpr const char* kWasPlayed = "played_On.playDate != nil";

// Hands the answer to the main queue, where it is dropped if the caller cancelled the request meanwhile.
void answer(const Request& request, std::function<void()> deliver) {
    // The flag is read when the main queue gets to this block, not when the block is posted. A
    // cancel made on the main thread therefore still works after the store work has finished.
    fnd::DispatchQueue::main()->async([request, deliver = std::move(deliver)] {
        if (!request->isCancelled()) {
            deliver();
        }
    });
}

// Queues `work` behind every store operation submitted before; it is skipped when the coordinator is gone by then.
void submit(Coordinator& coordinator, std::function<void(Coordinator&)> work) {
    // Only a weak reference waits in the queue, so pending work does not keep the coordinator
    // alive. Once locked, the strong reference holds it until the work returns. If the lock fails,
    // the work is skipped and so is its answer: the completion is not called.
    coordinator.dispatchQueue()->async([weak = coordinator.weak_from_this(), work = std::move(work)] {
        if (std::shared_ptr<Coordinator> strong = weak.lock()) {
            work(*strong);
        }
    });
}

// The common read: one query in one private block on the store queue, the objects turned into their pooled items
// before the block ends (so nothing on the main queue reads a stored object), an empty result delivered as none.
template <class Result, class Convert>
Request read(Coordinator& coordinator, OVMediaStoreQuery query, Convert convert,
             std::function<void(std::optional<Result>, std::optional<fnd::Error>)> completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    submit(coordinator, [request, query = std::move(query), convert,
                         completion = std::move(completion)](Coordinator& self) {
        // Both stay empty when the query succeeds but matches nothing, which is how a caller tells
        // "nothing found" from a failure.
        std::optional<Result> items;
        std::optional<fnd::Error> error;
        std::shared_ptr<store::ManagedObjectContext> context = self.privateObjectContext();
        // The call waits for the block, so the block may fill these locals by reference and the
        // answer below can move them out.
        context->performBlockAndWait([&] {
            fnd::Expected<Objects> objects = query.execute(*context);
            if (!objects) {
                error = objects.error();
            } else if (!objects->empty()) {
                items = convert(self, *objects);
            }
        });
        answer(request, [completion, items = std::move(items), error = std::move(error)] { completion(items, error); });
    });
    // The handle is returned without waiting for the queued work, which shares it; cancelling
    // stops the delivery, not the query.
    return request;
}

// Gives the pool lookup the plain function shape that the read template expects as its converter.
Coordinator::MediaItems asMedia(Coordinator& coordinator, const Objects& objects) {
    return coordinator.pooledMediaItems(objects);
}

Coordinator::Collections asCollections(Coordinator& coordinator, const Objects& objects) {
    return coordinator.pooledCollections(objects);
}

// Copies a list of media items or collections into the common item list, each pointer converting
// to the base type.
template <class Items> Coordinator::Items asItems(const Items& items) {
    return Coordinator::Items(items.begin(), items.end());
}

Request readMedia(Coordinator& coordinator, OVMediaStoreQuery query, Coordinator::MediaItemsCompletion completion) {
    return read<Coordinator::MediaItems>(coordinator, std::move(query), asMedia, std::move(completion));
}

OVMediaStoreQuery mediaQuery() {
    return OVMediaStoreQuery(kMediaEntity);
}

// Shared by the recently played and most played views, which differ only in the sort key. The
// filter leaves songs without a play date out, and the false flag sorts downwards: latest date or
// highest count first.
OVMediaStoreQuery playedQuery(const std::optional<std::string>& searchText, const char* newestFirstKey) {
    OVMediaStoreQuery query = mediaQuery();
    query.matchingName(searchText).where(kWasPlayed);
    query.sortDescriptors = {store::SortDescriptor(newestFirstKey, false)};
    return query;
}

// The entity is a parameter because both songs and collections can be listed by creation date,
// newest first.
OVMediaStoreQuery recentlyAddedQuery(const char* entity, const std::optional<std::string>& searchText) {
    OVMediaStoreQuery query(entity);
    query.matchingName(searchText);
    query.sortDescriptors = {store::SortDescriptor("creationDate", false)};
    return query;
}

// Wraps the identifiers into one array value, since the IN predicate takes the whole list as a
// single argument.
fnd::Value identifierList(const std::vector<std::string>& identifiers) {
    fnd::Array list;
    list.reserve(identifiers.size());
    for (const std::string& identifier : identifiers) {
        list.emplace_back(identifier);
    }
    return fnd::Value(std::move(list));
}

// Result of one ordered read. The query either fails as a whole, which fills the failures and
// leaves the items empty, or succeeds and leaves the failures empty.
struct OrderedMedia {
    Coordinator::MediaItems items;
    // Identifier -> why its fetch failed.
    fnd::Dictionary failures;
};

// The media of `identifiers` in that order, from one IN query sorted here rather than one query per identifier:
// a 5,000-entry playlist must not cost 5,000 round trips. Duplicates appear in place each time; unknown identifiers
// are skipped; of several objects with one identifier the last of the fetch wins. Runs inside the private block.
OrderedMedia mediaInOrder(Coordinator& coordinator, store::ManagedObjectContext& context,
                          const std::vector<std::string>& identifiers) {
    OrderedMedia ordered;
    // With nothing to look for, no query is run; the caller sees neither items nor failures.
    if (identifiers.empty()) {
        return ordered;
    }
    OVMediaStoreQuery query = mediaQuery();
    query.where("identifier IN %@", {identifierList(identifiers)});
    fnd::Expected<Objects> objects = query.execute(context);
    if (!objects) {
        const std::string why = objects.error().localizedDescription();
        // One query serves all identifiers, so its failure is entered under each of them with the
        // same text. A repeated identifier ends up as one entry.
        for (const std::string& identifier : identifiers) {
            ordered.failures[identifier] = fnd::Value(why);
        }
        return ordered;
    }
    std::unordered_map<std::string, std::shared_ptr<store::ManagedObject>> byIdentifier;
    byIdentifier.reserve(objects->size());
    for (const std::shared_ptr<store::ManagedObject>& object : *objects) {
        // Objects whose identifier is not a string cannot be matched to the request and are left
        // out of the index.
        if (const std::string* identifier = object->value(kIdentifierKey).asString()) {
            byIdentifier[*identifier] = object;
        }
    }
    // Keeps the item already obtained for an identifier, so a repeated one reuses the same object
    // without another pool lookup. For the list a, x, b, a with x unknown, the result is a, b, a
    // with the first and last being one object.
    std::unordered_map<std::string, std::shared_ptr<OVMediaItem>> pooled;
    ordered.items.reserve(identifiers.size());
    for (const std::string& identifier : identifiers) {
        auto found = byIdentifier.find(identifier);
        if (found == byIdentifier.end()) {
            continue;
        }
        // Taken by reference, so the assignment below also fills the map; a first visit creates
        // the entry as null.
        std::shared_ptr<OVMediaItem>& item = pooled[identifier];
        if (!item) {
            item = coordinator.pooledMediaItem(found->second);
        }
        if (item) {
            ordered.items.push_back(item);
        }
    }
    return ordered;
}

fnd::Error orderedFetchError(fnd::Dictionary failures) {
    // The failures travel inside the error, keyed by identifier, so a caller can tell which items
    // were affected.
    return fnd::Error(Coordinator::kFetchFailDomain, 306, fnd::Value(std::move(failures)));
}

} // namespace

// Picks the order for a view from the user's stored settings: 0 by name, 1 newest first, 2 the
// list's own order. All Songs falls back to 0 and every other identifier to 2. The comparison is
// exact, so "all songs" in lower case gets 2.
int64_t OVMusicLocalStoreCoordinator::sortTypeFor(const std::string& identifier) {
    const int64_t fallback = identifier == kAllSongs ? 0 : 2;
    std::optional<fnd::Dictionary> sorting = OVDefaults::sharedDefaults()->playlistSortType();
    if (!sorting) {
        return fallback;
    }
    auto stored = sorting->find(identifier);
    // Booleans are turned away explicitly, so a stored true is not read as sort type 1.
    if (stored == sorting->end() || !stored->second.isNumber() || stored->second.isBool()) {
        return fallback;
    }
    // Only the three known orders count; a fraction or any other number was never written by this program.
    const double value = stored->second.doubleValue(-1);
    // A stored 2.0 passes. 1.5 differs from its floor of 1, -1 is below the range and 7 above it,
    // and a NaN is unequal even to its own floor, so these take the fallback.
    if (value != std::floor(value) || value < 0 || value > 2) {
        return fallback;
    }
    return static_cast<int64_t>(value);
}

// Routes an identifier to the read that fits it. No identifier means all media, the fixed view
// names go to their own queries, and any other name is treated as a stored collection. Fixed names
// are compared exactly, so "recently added" in lower case is looked up as a playlist.
OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchCollectionItems(std::optional<std::string> identifier,
                                                   MediaItemsCompletion completion) {
    if (!identifier) {
        return fetchAllMediaItems(std::move(completion));
    }
    if (*identifier == kRecentlyAdded) {
        return readMedia(*this, recentlyAddedQuery(kMediaEntity, std::nullopt), std::move(completion));
    }
    if (*identifier == kRecentlyPlayed) {
        return fetchRecentlyPlayed(std::nullopt, std::move(completion));
    }
    if (*identifier == kMostPlayed) {
        return fetchMostPlayed(std::nullopt, std::move(completion));
    }
    if (*identifier == kAllSongs) {
        return fetchSortedMediaItems(std::nullopt, sortTypeFor(kAllSongs), std::move(completion));
    }
    const int64_t sortType = sortTypeFor(*identifier);
    // By name and newest first can be left to a store query with a sort descriptor. The own order
    // cannot, because it lives in the collection's archived list, so it takes the longer path
    // below.
    if (sortType != 2) {
        return fetchSortedMediaItems(std::move(identifier), sortType, std::move(completion));
    }

    // The collection's own order: its identifier list, else its members as the store hands them out. Both steps
    // run in one private block, so a write queued meanwhile cannot fall between reading the order and the media.
    auto request = std::make_shared<OVStoreFetchRequest>();
    submit(*this, [request, identifier = std::move(*identifier),
                   completion = std::move(completion)](Coordinator& self) {
        std::optional<MediaItems> items;
        std::optional<fnd::Error> error;
        // The callback runs before this call returns, so the locals it fills by reference are
        // ready for the answer at the end.
        self.fetchCollectionSync(identifier, [&](const Object& collection, std::optional<fnd::Error> fetchError) {
            if (fetchError) {
                error = std::move(fetchError);
                return;
            }
            // An unknown collection leaves both locals empty, and the caller gets none without an
            // error.
            if (!collection) {
                return;
            }
            std::optional<std::vector<std::string>> order = OVOrderList::identifiers(collection->value(kOrderListKey));
            // A list that is absent, empty or not made of plain identifiers, such as a queue's
            // records, falls through to the members below.
            if (order && !order->empty()) {
                std::shared_ptr<store::ManagedObjectContext> context = self.privateObjectContext();
                // Already inside the lookup's private block, as the ordered read requires, so it
                // is called directly.
                OrderedMedia ordered = mediaInOrder(self, *context, *order);
                if (!ordered.failures.empty()) {
                    error = orderedFetchError(std::move(ordered.failures));
                } else if (!ordered.items.empty()) {
                    // If the list names songs but none of them is stored, the answer is none,
                    // unlike a playlist with no members, which gives an empty list.
                    items = std::move(ordered.items);
                }
                return;
            }
            // An empty playlist is still a playlist: an empty list, never none.
            items = self.pooledMediaItems(collection->objects(kContainsKey));
        });
        answer(request, [completion, items = std::move(items), error = std::move(error)] { completion(items, error); });
    });
    return request;
}

// Lists every song without a sort of its own. It does not use the common template because the
// coordinator's own synchronous fetch supplies the objects, but it keeps the same outcomes: error,
// items, or neither for an empty store.
OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchAllMediaItems(MediaItemsCompletion completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    submit(*this, [request, completion = std::move(completion)](Coordinator& self) {
        std::optional<MediaItems> items;
        std::optional<fnd::Error> error;
        self.fetchAllMediaSync([&](std::optional<Objects> objects, std::optional<fnd::Error> fetchError) {
            if (fetchError) {
                error = std::move(fetchError);
            } else if (objects && !objects->empty()) {
                items = self.pooledMediaItems(*objects);
            }
        });
        answer(request, [completion, items = std::move(items), error = std::move(error)] { completion(items, error); });
    });
    return request;
}

OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchUserPlaylists(CollectionsCompletion completion) {
    OVMediaStoreQuery query(kCollectionEntity);
    // Each pass adds one more exclusion and all of them must hold, so the root and the three queue
    // lists drop out and the other collections remain.
    for (const char* fixed : {kRootPlaylist, kUserUpNextQueue, kUpNextQueue, kPreviousItemsQueue}) {
        query.where("identifier != %@", {fnd::Value(fixed)});
    }
    return read<Collections>(*this, std::move(query), asCollections, std::move(completion));
}

OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchRecentlyPlayed(std::optional<std::string> searchText,
                                                  MediaItemsCompletion completion) {
    return readMedia(*this, playedQuery(searchText, "played_On.playDate"), std::move(completion));
}

// Media items come from the song entity; any other type value reads the collections. Unlike the
// user playlists read, the collections here include the root and the queue lists. Both branches
// convert to the common item type, so one completion serves either kind.
OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchRecentlyAdded(OVMusicLocalStoreItemType type, std::optional<std::string> searchText,
                                                 ItemsCompletion completion) {
    if (type == OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem) {
        return read<Items>(
            *this, recentlyAddedQuery(kMediaEntity, searchText),
            [](Coordinator& self, const Objects& objects) { return asItems(self.pooledMediaItems(objects)); },
            std::move(completion));
    }
    return read<Items>(
        *this, recentlyAddedQuery(kCollectionEntity, searchText),
        [](Coordinator& self, const Objects& objects) { return asItems(self.pooledCollections(objects)); },
        std::move(completion));
}

OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchMostPlayed(std::optional<std::string> searchText, MediaItemsCompletion completion) {
    return readMedia(*this, playedQuery(searchText, "played_On.playCount"), std::move(completion));
}

// Sorts in the store rather than in memory. Without an identifier it covers all media; with one,
// it keeps the songs that belong to that collection. An identifier that matches no collection
// gives none, not an error.
OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchSortedMediaItems(std::optional<std::string> identifier, int64_t sortType,
                                                    MediaItemsCompletion completion) {
    OVMediaStoreQuery query = mediaQuery();
    if (identifier) {
        // ANY is needed because a song can belong to several collections; one match is enough.
        query.where("ANY belongs_To.identifier == %@", {fnd::Value(*identifier)});
    }
    // Type 2 and anything unknown keep the store's order, which is the order the items were added in.
    if (sortType == 0) {
        query.sortDescriptors = {store::SortDescriptor("name", true)};
    } else if (sortType == 1) {
        query.sortDescriptors = {store::SortDescriptor("creationDate", false)};
    }
    return readMedia(*this, std::move(query), std::move(completion));
}

// Finds one object by identifier, as a song or as a collection depending on the type. The
// identifier is looked up only in the requested kind, so a song's identifier asked for as a
// playlist gives no item and no error.
OVMusicLocalStoreCoordinator::Request OVMusicLocalStoreCoordinator::fetchCollection(const std::string& identifier,
                                                                                    OVMusicLocalStoreItemType type,
                                                                                    ItemCompletion completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    submit(*this, [request, identifier, type, completion = std::move(completion)](Coordinator& self) {
        std::shared_ptr<OVDataStoreItem> item;
        std::optional<fnd::Error> error;
        const bool media = type == OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem;
        // One callback serves both lookups; it records the failure or the pooled item, and leaves
        // both empty when nothing is found.
        auto found = [&](const Object& object, std::optional<fnd::Error> fetchError) {
            if (fetchError) {
                error = std::move(fetchError);
            } else if (object) {
                // Both branches are converted to the base pointer by hand, because the conditional
                // operator needs one common type.
                item = media ? std::shared_ptr<OVDataStoreItem>(self.pooledMediaItem(object))
                             : std::shared_ptr<OVDataStoreItem>(self.pooledCollection(object));
            }
        };
        if (media) {
            self.fetchMediaSync(identifier, found);
        } else {
            self.fetchCollectionSync(identifier, found);
        }
        answer(request, [completion, item = std::move(item), error = std::move(error)] { completion(item, error); });
    });
    return request;
}

// Membership alone decides here: the songs come in the store's order, and an identifier given
// twice yields its song once. The ordered read below is the one that keeps the caller's order and
// repeats.
OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchMediaItems(std::vector<std::string> identifiers, MediaItemsCompletion completion) {
    OVMediaStoreQuery query = mediaQuery();
    query.where("identifier IN %@", {identifierList(identifiers)});
    return readMedia(*this, std::move(query), std::move(completion));
}

// Returns the songs in the caller's order, repeats included. Identifiers without a stored song are
// skipped silently; only a failed query produces an error.
OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::fetchMediaItemsInOrder(std::vector<std::string> identifiers,
                                                     MediaItemsCompletion completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    submit(*this, [request, identifiers = std::move(identifiers),
                   completion = std::move(completion)](Coordinator& self) {
        OrderedMedia ordered;
        std::shared_ptr<store::ManagedObjectContext> context = self.privateObjectContext();
        // Query and pooling happen in one block, so no stored object is used outside the context.
        // The wait makes the result ready for the lines that follow.
        context->performBlockAndWait([&] { ordered = mediaInOrder(self, *context, identifiers); });
        std::optional<MediaItems> items;
        std::optional<fnd::Error> error;
        if (!ordered.failures.empty()) {
            // With an error the list comes too, possibly empty, so a caller sees what could be read.
            error = orderedFetchError(std::move(ordered.failures));
            items = std::move(ordered.items);
        } else if (!ordered.items.empty()) {
            items = std::move(ordered.items);
        }
        answer(request, [completion, items = std::move(items), error = std::move(error)] { completion(items, error); });
    });
    return request;
}
