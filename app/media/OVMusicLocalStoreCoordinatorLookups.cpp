#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/OVDataStoreMediaCollection.h"
#include "app/media/OVDataStoreMediaItem.h"
#include "app/media/OVMusicStoreModel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

namespace {

constexpr const char* kLogComponent = "OVMusicLocalStoreCoordinator";

using Object = OVMusicLocalStoreCoordinator::Object;

// Every object of `entity`, or those with `identifier`; call it inside a block of `context`.
fnd::Expected<store::ManagedObjectContext::ObjectList> fetch(store::ManagedObjectContext& context,
                                                             const char* entity,
                                                             const std::optional<std::string>& identifier) {
    fnd::Expected<store::FetchRequest> request = context.fetchRequest(entity);
    if (!request) {
        return request.error();
    }
    if (identifier) {
        if (fnd::Status status = request->setPredicate("identifier == %@", {fnd::Value(*identifier)}); !status) {
            return status.error();
        }
    }
    return context.execute(*request);
}

// The one object with the identifier (the newest, should the file predate unique identifiers).
void fetchOne(store::ManagedObjectContext& context, const char* entity, const std::string& identifier,
              const OVMusicLocalStoreCoordinator::ObjectCompletion& completion) {
    auto found = fetch(context, entity, identifier);
    if (!found) {
        completion(nullptr, found.error());
        return;
    }
    completion(found->empty() ? nullptr : found->back(), std::nullopt);
}

std::string identifierOf(const Object& object) {
    return object ? object->value(OVMusicStoreModel::kIdentifier).stringValue() : std::string();
}

} // namespace

void OVMusicLocalStoreCoordinator::fetchAllMediaSync(const ObjectsCompletion& completion) {
    auto context = privateObjectContext();
    context->performBlockAndWait([&] {
        auto found = fetch(*context, OVMusicStoreModel::kMediaEntity, std::nullopt);
        if (!found) {
            completion(std::nullopt, found.error());
        } else if (found->empty()) {
            completion(std::nullopt, std::nullopt);
        } else {
            completion(std::move(*found), std::nullopt);
        }
    });
}

void OVMusicLocalStoreCoordinator::fetchCollectionSync(const std::string& identifier,
                                                       const ObjectCompletion& completion) {
    auto context = privateObjectContext();
    context->performBlockAndWait([&] {
        fetchOne(*context, OVMusicStoreModel::kCollectionEntity, identifier, [&](Object object, auto error) {
            if (object && identifier == kPreviousItemsQueue) {
                fnd::Log::debug(kLogComponent, kPreviousItemsQueue);
            }
            completion(std::move(object), std::move(error));
        });
    });
}

void OVMusicLocalStoreCoordinator::fetchCollectionSyncInContext(
    const std::shared_ptr<store::ManagedObjectContext>& context, const std::string& identifier,
    const ObjectCompletion& completion) {
    // The other context's block is taken inside the private one, never the other way round: the store takes a
    // child before its parent when it saves, so this order can never meet a save halfway. A main-queue context
    // runs a block from another thread under its own lock, so the store queue never waits for the main thread.
    auto own = privateObjectContext();
    own->performBlockAndWait([&] {
        fetchOne(*own, OVMusicStoreModel::kCollectionEntity, identifier, [&](Object object, auto error) {
            if (context && context != own) {
                context->performBlockAndWait([&] { completion(object, error); });
            } else {
                completion(std::move(object), std::move(error));
            }
        });
    });
}

void OVMusicLocalStoreCoordinator::fetchMediaSync(const std::string& identifier, const ObjectCompletion& completion) {
    auto context = privateObjectContext();
    context->performBlockAndWait(
        [&] { fetchOne(*context, OVMusicStoreModel::kMediaEntity, identifier, completion); });
}

std::shared_ptr<OVMediaItem> OVMusicLocalStoreCoordinator::pooledMediaItem(const Object& media) {
    if (!media) {
        return nullptr;
    }
    const std::string identifier = identifierOf(media);
    if (identifier.empty()) {
        // Nothing could find it again by identifier, so it is not kept.
        return std::make_shared<OVDataStoreMediaItem>(media);
    }
    if (auto item = std::dynamic_pointer_cast<OVMediaItem>(poolEntry(identifier))) {
        return item;
    }
    // Made outside the pool's lock: an item may read its stored object, which takes the context's lock, and the
    // store's writers take the pool's lock inside the context's blocks.
    auto made = std::make_shared<OVDataStoreMediaItem>(media);
    std::lock_guard lock(poolMutex_);
    auto& entry = mediaItemsPool_[identifier];
    if (auto item = std::dynamic_pointer_cast<OVMediaItem>(entry)) {
        return item;
    }
    entry = made;
    return made;
}

OVMusicLocalStoreCoordinator::MediaItems OVMusicLocalStoreCoordinator::pooledMediaItems(const Objects& media) {
    MediaItems items;
    items.reserve(media.size());
    for (const Object& object : media) {
        items.push_back(pooledMediaItem(object));
    }
    return items;
}

std::shared_ptr<OVDataStoreItemCollection> OVMusicLocalStoreCoordinator::pooledCollection(const Object& collection) {
    if (!collection) {
        return nullptr;
    }
    const std::string identifier = identifierOf(collection);
    if (identifier.empty()) {
        return std::make_shared<OVDataStoreMediaCollection>(collection);
    }
    if (auto item = std::dynamic_pointer_cast<OVDataStoreItemCollection>(poolEntry(identifier))) {
        return item;
    }
    auto made = std::make_shared<OVDataStoreMediaCollection>(collection);
    std::lock_guard lock(poolMutex_);
    auto& entry = mediaItemsPool_[identifier];
    if (auto item = std::dynamic_pointer_cast<OVDataStoreItemCollection>(entry)) {
        return item;
    }
    entry = made;
    return made;
}

OVMusicLocalStoreCoordinator::Collections OVMusicLocalStoreCoordinator::pooledCollections(const Objects& collections) {
    Collections items;
    items.reserve(collections.size());
    for (const Object& object : collections) {
        items.push_back(pooledCollection(object));
    }
    return items;
}

std::shared_ptr<OVDataStoreItem> OVMusicLocalStoreCoordinator::poolEntry(const std::string& identifier) const {
    std::lock_guard lock(poolMutex_);
    auto found = mediaItemsPool_.find(identifier);
    return found == mediaItemsPool_.end() ? nullptr : found->second;
}

void OVMusicLocalStoreCoordinator::putPooled(const std::string& identifier, std::shared_ptr<OVDataStoreItem> item) {
    if (identifier.empty() || !item) {
        return;
    }
    std::lock_guard lock(poolMutex_);
    mediaItemsPool_[identifier] = std::move(item);
}

void OVMusicLocalStoreCoordinator::forgetPooled(const std::string& identifier) {
    std::lock_guard lock(poolMutex_);
    mediaItemsPool_.erase(identifier);
}
