/*
 * Stores a playlist as a collection object beneath the root playlist. The root is looked up first;
 * then a single block of the private context finds or inserts the playlist, copies its name, type
 * and order, enters it in the root and saves. The root records a child twice: its order list holds
 * the sequence of identifiers, and the relationship holds the objects, so both must be kept in
 * step.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVOrderList.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>

namespace {

constexpr const char* kLogComponent = "OVMusicLocalStoreCoordinator";

using Object = OVMusicLocalStoreCoordinator::Object;

// Stores the list when it can be archived; otherwise the stored one stays as it was.
void storeOrder(store::ManagedObject& collection, const std::vector<std::string>& identifiers) {
    if (auto archive = OVOrderList::archive(identifiers)) {
        collection.setValue(OVMusicStoreModel::kOrderList, fnd::Value(std::move(*archive)));
    } else {
        fnd::Log::error(kLogComponent, "A playlist order could not be archived; the stored one is kept.");
    }
}

// Compares object pointers, not identifiers, so parent and child must come from the same context.
bool linked(const store::ManagedObject& parent, const Object& child) {
    const auto children = parent.objects(OVMusicStoreModel::kHasCollections);
    return std::find(children.begin(), children.end(), child) != children.end();
}

} // namespace

// The completion runs before this returns, and also when the save failed. It is not called when
// the collection is null, the root is not found or the insert gives no object.
void OVMusicLocalStoreCoordinator::createPlaylist(
    const std::shared_ptr<OVDataStoreItemCollection>& collection,
    const std::function<void(std::shared_ptr<OVDataStoreItemCollection>, std::optional<fnd::Error>)>& completion) {
    if (!collection) {
        return;
    }
    Object root;
    fetchCollectionSync(kRootPlaylist, [&](Object found, std::optional<fnd::Error>) { root = std::move(found); });
    if (!root) {
        return;
    }
    const std::string identifier = collection->identifier();
    Object playlist;
    std::optional<fnd::Error> error;
    auto context = privateObjectContext();
    context->performBlockAndWait([&] {
        // Identifiers are unique: a playlist already stored under this one is taken over rather than doubled.
        fetchCollectionSync(identifier, [&](Object found, std::optional<fnd::Error>) { playlist = std::move(found); });
        // The creation date is set only on insertion, so a playlist that is taken over keeps its
        // first one, while name, type and order are overwritten below.
        if (!playlist) {
            playlist = context->insertNewObject(OVMusicStoreModel::kCollectionEntity);
            if (!playlist) {
                return;
            }
            playlist->setValue(OVMusicStoreModel::kIdentifier, fnd::Value(identifier));
            playlist->setValue(OVMusicStoreModel::kCreationDate, fnd::Value(fnd::Date::now()));
        }
        playlist->setValue(OVMusicStoreModel::kName, fnd::Value(collection->name()));
        playlist->setValue(OVMusicStoreModel::kCollectionType,
                           fnd::Value(static_cast<int64_t>(collection->collectionType())));
        storeOrder(*playlist, collection->orderList().value_or(std::vector<std::string>{}));

        std::vector<std::string> order =
            OVOrderList::identifiers(root->value(OVMusicStoreModel::kOrderList)).value_or(std::vector<std::string>{});
        // New playlists go last: with {"P1"} stored, adding "P0" gives {"P1", "P0"}. Adding "P1"
        // again leaves the list untouched.
        if (std::find(order.begin(), order.end(), identifier) == order.end()) {
            order.push_back(identifier);
            storeOrder(*root, order);
        }
        if (!linked(*root, playlist)) {
            playlist->addObject(OVMusicStoreModel::kBelongsToCollections, root);
            root->addObject(OVMusicStoreModel::kHasCollections, playlist);
        }
        error = saveContext();
    });
    if (!playlist) {
        return;
    }
    // Reached even after a failed save, so the completion can receive an item and an error
    // together.
    auto item = pooledCollection(playlist);
    if (completion) {
        completion(std::move(item), std::move(error));
    }
}
