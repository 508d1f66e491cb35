#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVMusicStoreWriting.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace {

using Coordinator = OVMusicLocalStoreCoordinator;
using Model = OVMusicStoreModel;
using Writing = OVMusicStoreWriting;
using Object = Coordinator::Object;
using Items = Coordinator::Items;

constexpr const char* kLogComponent = "OVMusicLocalStoreCoordinator";
// An item that has not named its file by then is stored without one rather than holding every later store
// operation up.
constexpr double kPlayUrlWaitSeconds = 10;
// Items written per private block: the main thread may wait for one block, never for a whole import.
constexpr size_t kItemsPerBlock = 256;
// Saves of one call: another process may store one of its identifiers between the lookup and the save, and each
// attempt looks again. Every refused attempt means another writer stored something, so a few always suffice.
constexpr int kSaveAttempts = 8;

bool isQueueIdentifier(const std::string& identifier) {
    return identifier == Coordinator::kUpNextQueue || identifier == Coordinator::kUserUpNextQueue ||
           identifier == Coordinator::kPreviousItemsQueue;
}

// One call's work: everything it stores goes into the private context and out in one save, and the defaults are
// written once at the end, so an import of n items costs O(n) rather than a save and a list rewrite per item.
struct AddRun {
    explicit AddRun(store::ManagedObjectContext& storeContext) : context(storeContext) {}

    store::ManagedObjectContext& context;
    // Stored objects by identifier, found before the writes or inserted by this run: one object per identifier.
    Writing::ObjectsByIdentifier media;
    Writing::ObjectsByIdentifier collections;
    // Identifiers whose lookup failed; their items are left out.
    std::set<std::string> unreadable;
    std::map<std::string, std::optional<std::string>> playUrls;
    // Items asked for their play URL already (answered or not), so that a retry does not ask, or wait, again.
    std::set<std::string> askedForPlayUrl;
    std::vector<std::string> insertedMedia;
    std::vector<std::string> insertedCollections;
    fnd::Value errors = fnd::Value::dictionary();
    // The target's identifier order while items are linked into it, written back once.
    std::vector<std::string> targetOrder;
    bool targetOrderChanged = false;
};

// Another writer stored an identifier this save inserts as well.
bool isClash(const fnd::Error& error) {
    return error.domain() == store::kErrorDomain &&
           error.code() == static_cast<int64_t>(store::StoreErrorCode::UniqueConflict);
}

bool isMedia(const std::shared_ptr<OVDataStoreItem>& item) {
    return !item->isCollection() && !isQueueIdentifier(item->identifier());
}

// Which of the items' identifiers (and of `extraCollections`) are stored already, in one query per entity.
void lookUpStored(AddRun& run, const Items& items, const std::set<std::string>& extraCollections) {
    std::set<std::string> mediaIdentifiers;
    std::set<std::string> collectionIdentifiers = extraCollections;
    for (const auto& item : items) {
        (isMedia(item) ? mediaIdentifiers : collectionIdentifiers).insert(item->identifier());
    }
    run.context.performBlockAndWait([&] {
        for (auto [entity, identifiers, found] :
             {std::tuple{Model::kMediaEntity, &mediaIdentifiers, &run.media},
              std::tuple{Model::kCollectionEntity, &collectionIdentifiers, &run.collections}}) {
            fnd::Expected<Writing::ObjectsByIdentifier> stored = Writing::fetch(run.context, entity, *identifiers);
            if (stored) {
                *found = std::move(*stored);
                continue;
            }
            for (const std::string& identifier : *identifiers) {
                Writing::record(run.errors, identifier, stored.error());
                run.unreadable.insert(identifier);
            }
        }
    });
}

// Asks every media item that is not stored yet for its play URL, off the store's contexts (an item may read the
// store to answer), and waits a bounded time for the answers, which may come on any thread.
void requestPlayUrls(AddRun& run, const Items& items) {
    struct Answers {
        std::mutex mutex;
        std::condition_variable answered;
        size_t pending = 0;
        std::map<std::string, std::optional<std::string>> urls;
    };
    auto answers = std::make_shared<Answers>();
    std::vector<std::shared_ptr<OVMediaItem>> asked;
    std::set<std::string> seen;
    for (const auto& item : items) {
        const std::string identifier = item->identifier();
        if (!isMedia(item) || run.media.contains(identifier) || run.unreadable.contains(identifier) ||
            run.askedForPlayUrl.contains(identifier) || !seen.insert(identifier).second) {
            continue;
        }
        if (auto media = std::dynamic_pointer_cast<OVMediaItem>(item)) {
            asked.push_back(std::move(media));
        }
    }
    answers->pending = asked.size();
    for (const auto& media : asked) {
        media->requestPlayURL([answers, identifier = media->identifier()](std::optional<fnd::Url> url) {
            std::lock_guard lock(answers->mutex);
            auto [entry, first] = answers->urls.try_emplace(identifier);
            if (!first) {
                return;
            }
            if (url) {
                entry->second = url->absoluteString();
            }
            if (--answers->pending == 0) {
                answers->answered.notify_all();
            }
        });
    }
    std::unique_lock lock(answers->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPlayUrlWaitSeconds);
    if (!answers->answered.wait_until(lock, deadline, [&] { return answers->pending == 0; })) {
        fnd::Log::error(kLogComponent, std::to_string(answers->pending) + " media items named no play URL in time");
    }
    run.askedForPlayUrl.insert(seen.begin(), seen.end());
    run.playUrls.insert(answers->urls.begin(), answers->urls.end());
}

// The stored collection for each item, reused when there is one (a queue list keeps its entries), else inserted with
// the item's own order. Every new collection gets its own order as sort type, written with the run's defaults.
void insertCollections(AddRun& run, const Items& items) {
    for (const auto& item : items) {
        const std::string identifier = item->identifier();
        if (run.collections.contains(identifier) || run.unreadable.contains(identifier)) {
            continue;
        }
        auto collection = std::dynamic_pointer_cast<OVDataStoreItemCollection>(item);
        Object object = collection ? run.context.insertNewObject(Model::kCollectionEntity) : nullptr;
        if (!object) {
            Writing::record(run.errors, identifier, "The item is not a collection the store can keep.");
            continue;
        }
        object->setValue(Model::kIdentifier, fnd::Value(identifier));
        object->setValue(Model::kName, fnd::Value(collection->name()));
        object->setValue(Model::kCollectionType, fnd::Value(static_cast<int64_t>(collection->collectionType())));
        Writing::setIdentifiers(*object, collection->orderList().value_or(std::vector<std::string>{}));
        object->setValue(Model::kCreationDate, fnd::Value(fnd::Date::now()));
        run.collections[identifier] = object;
        run.insertedCollections.push_back(identifier);
    }
}

// The stored media for the item, reused when there is one, else inserted. Sandboxed builds alone keep bookmarks, so
// `playUrlData` is never written here.
Object insertMedia(AddRun& run, const std::shared_ptr<OVDataStoreItem>& item) {
    const std::string identifier = item->identifier();
    if (auto stored = run.media.find(identifier); stored != run.media.end()) {
        return stored->second;
    }
    if (run.unreadable.contains(identifier)) {
        return nullptr;
    }
    auto media = std::dynamic_pointer_cast<OVMediaItem>(item);
    Object object = media ? run.context.insertNewObject(Model::kMediaEntity) : nullptr;
    if (!object) {
        Writing::record(run.errors, identifier, "The item is not a media item the store can keep.");
        return nullptr;
    }
    object->setValue(Model::kIdentifier, fnd::Value(identifier));
    object->setValue(Model::kName, fnd::Value(media->name()));
    object->setValue(Model::kMediaSource, fnd::Value(static_cast<int64_t>(rawValue(media->mediaSource()))));
    if (std::optional<std::string> album = media->albumName()) {
        object->setValue(Model::kAlbumName, fnd::Value(*album));
    }
    if (std::optional<std::string> artist = media->artistName()) {
        object->setValue(Model::kArtistName, fnd::Value(*artist));
    }
    if (auto url = run.playUrls.find(identifier); url != run.playUrls.end() && url->second) {
        object->setValue(Model::kPlayUrl, fnd::Value(*url->second));
    }
    object->setValue(Model::kCreationDate, fnd::Value(fnd::Date::now()));
    run.media[identifier] = object;
    run.insertedMedia.push_back(identifier);
    return object;
}

// Appends the child to the parent's order (a second time when it is there already: a playlist may list a song
// twice) and links both ends; the relation itself holds the child once.
void linkItemToCollection(AddRun& run, const Object& child, const Object& parent, bool media) {
    run.targetOrder.push_back(child->value(Model::kIdentifier).stringValue());
    run.targetOrderChanged = true;
    parent->addObject(media ? Model::kContains : Model::kHasCollections, child);
}

// Stores the items and links them into `parent` when there is one: media through `contains`, collections through
// `has_Collections`. Queue lists are stored as collections of their own and never linked. With `linkMedia` false
// media are stored unlinked (the library root holds playlists, not songs).
void addItemsToCollection(AddRun& run, const Items& items, const Object& parent, bool linkMedia) {
    for (const auto& item : items) {
        const std::string identifier = item->identifier();
        if (isQueueIdentifier(identifier)) {
            insertCollections(run, {item});
            continue;
        }
        if (!item->isCollection()) {
            Object media = insertMedia(run, item);
            if (media && parent && linkMedia) {
                linkItemToCollection(run, media, parent, true);
            }
            continue;
        }
        insertCollections(run, {item});
        auto collection = run.collections.find(identifier);
        if (collection != run.collections.end() && parent) {
            linkItemToCollection(run, collection->second, parent, false);
        }
    }
}

// Stores the items without linking them anywhere.
void importMediaItems(AddRun& run, const Items& items) {
    addItemsToCollection(run, items, nullptr, false);
}

// Runs `body` over the items a slice at a time, each slice in one private block.
template <class Body> void inSlices(AddRun& run, const Items& items, Body body) {
    for (size_t start = 0; start < items.size(); start += kItemsPerBlock) {
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
        const Items slice(first, first + static_cast<std::ptrdiff_t>(std::min(kItemsPerBlock, items.size() - start)));
        run.context.performBlockAndWait([&] { body(slice); });
    }
}

} // namespace

OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::addItems(Items items, std::shared_ptr<OVDataStoreItemCollection> target, bool importOnly,
                                       ErrorCompletion completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    std::optional<std::string> targetIdentifier;
    if (target) {
        targetIdentifier = target->identifier();
    }
    std::erase_if(items, [](const auto& item) { return !item; });
    onStoreQueue([items = std::move(items), targetIdentifier, importOnly, completion = std::move(completion),
                  request](OVMusicLocalStoreCoordinator& self) {
        std::optional<fnd::Error> failure;
        std::map<std::string, std::optional<std::string>> playUrls;
        std::set<std::string> askedForPlayUrl;
        for (int attempt = 1;; ++attempt) {
            auto context = self.privateObjectContext();
            AddRun run(*context);
            run.playUrls = std::move(playUrls);
            run.askedForPlayUrl = std::move(askedForPlayUrl);
            const bool intoRoot = !targetIdentifier && !importOnly;
            std::set<std::string> parents;
            if (targetIdentifier) {
                parents.insert(*targetIdentifier);
            } else if (intoRoot) {
                parents.insert(kRootPlaylist);
            }
            lookUpStored(run, items, parents);

            const char* failDomain = kAddToCollectionFailDomain;
            int64_t failCode = 309;
            Object parent;
            if (targetIdentifier) {
                if (run.unreadable.contains(*targetIdentifier)) {
                    // Without the target nothing can be linked; the lookup's error names it.
                } else if (auto found = run.collections.find(*targetIdentifier); found != run.collections.end()) {
                    parent = found->second;
                } else {
                    Writing::record(run.errors, *targetIdentifier, "The collection is not in the store.");
                }
            } else if (intoRoot) {
                if (run.unreadable.contains(kRootPlaylist)) {
                    failure = fnd::Error(kAddToCollectionFailDomain, 309, run.errors);
                    break;
                }
                context->performBlockAndWait([&] {
                    auto root = std::make_shared<OVDefaultItemCollection>();
                    root->setIdentifier(kRootPlaylist);
                    root->setItemName("Root");
                    root->setCollectionType(OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist);
                    root->setOrderList(std::vector<std::string>{});
                    insertCollections(run, {root});
                    parent = run.collections[kRootPlaylist];
                });
            } else {
                failDomain = kAddFailDomain;
                failCode = 308;
            }

            requestPlayUrls(run, items);
            if (parent) {
                context->performBlockAndWait(
                    [&] { run.targetOrder = Writing::identifiers(*parent).value_or(std::vector<std::string>{}); });
            }
            inSlices(run, items, [&](const Items& slice) {
                if (targetIdentifier || intoRoot) {
                    addItemsToCollection(run, slice, parent, !intoRoot);
                } else {
                    importMediaItems(run, slice);
                }
            });
            if (parent && run.targetOrderChanged) {
                context->performBlockAndWait([&] { Writing::setIdentifiers(*parent, run.targetOrder); });
            }
            failure = self.saveOrRollBack();
            if (failure && isClash(*failure) && attempt < kSaveAttempts) {
                // Rolled back; the next attempt finds what the other writer stored and reuses it.
                fnd::Log::info(kLogComponent, "adding again after a clash: " + failure->localizedDescription());
                playUrls = std::move(run.playUrls);
                askedForPlayUrl = std::move(run.askedForPlayUrl);
                continue;
            }
            if (failure) {
                self.reportSaveFailure(*failure);
                break;
            }
            // The lists follow what the store now holds.
            Writing::addSortTypes(run.insertedCollections, Writing::kOwnOrderSortType);
            Writing::appendToOrderLists(run.insertedMedia);
            failure = Writing::tableError(failDomain, failCode, run.errors);
            break;
        }
        deliver(request, [completion, failure] {
            if (completion) {
                completion(failure);
            }
        });
    });
    return request;
}
