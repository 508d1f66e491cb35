/*
 * Deletes and renames items of the media store, doing the store work on the store queue and
 * answering through an optional completion. A delete with a target collection unlinks the items
 * from it, while one without a target removes the stored objects. Both forms gather shortened
 * order lists and item errors in one DeleteRun, inside one block on the private context, and the
 * save follows that block. After a store delete, the matching defaults entries and pooled objects
 * are dropped too. A rename sets the name of the fetched object and saves when there was one.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVMusicStoreWriting.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RelationshipDescription.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using Model = OVMusicStoreModel;
using Writing = OVMusicStoreWriting;
using Object = OVMusicLocalStoreCoordinator::Object;

// What the queued work needs from an item; the flag picks the entity to search and the
// relationship to edit.
struct Entry {
    std::string identifier;
    bool isCollection = false;
};

// What one deleteMediaItems call changes; every order list it shortens is written once, at the end of its block.
struct DeleteRun {
    explicit DeleteRun(store::ManagedObjectContext& storeContext) : context(storeContext) {}

    store::ManagedObjectContext& context;
    fnd::Value errors = fnd::Value::dictionary();
    // Working copies of identifier orders, read on first use. Later removals in the same call
    // start from the shortened copy, because the stored list keeps its old value until
    // writeOrders.
    std::map<Object, std::vector<std::string>> orders;
    std::set<Object> changedOrders;
    // Identifiers asked for, whether or not an object was found, so the defaults and pool entries
    // of an unstored item are cleared as well.
    std::set<std::string> deletedMedia;
    std::set<std::string> deletedCollections;
};

// Drops every occurrence of `identifier` from the collection's identifier order, keeping the rest in order. A
// collection that holds records (a queue list) or no readable list is left as it is.
void removeFromOrder(DeleteRun& run, const Object& collection, const std::string& identifier) {
    auto order = run.orders.find(collection);
    if (order == run.orders.end()) {
        std::optional<std::vector<std::string>> identifiers = Writing::identifiers(*collection);
        if (!identifiers) {
            return;
        }
        order = run.orders.emplace(collection, std::move(*identifiers)).first;
    }
    // std::erase returns how many it removed, so a list without the identifier is not marked for
    // writing. With a, b, a, removing a gives 2 and leaves b; removing b next leaves an empty
    // list, and both cost one write.
    if (std::erase(order->second, identifier) > 0) {
        run.changedOrders.insert(collection);
    }
}

void writeOrders(DeleteRun& run) {
    for (const Object& collection : run.changedOrders) {
        // A holder can be doomed in the same call, as when a playlist and the collection above it
        // are deleted together. Its order is skipped, which is why this has to run after
        // deleteObject.
        if (!collection->isDeleted()) {
            Writing::setIdentifiers(*collection, run.orders[collection]);
        }
    }
}

std::set<std::string> identifiersOf(const std::vector<Entry>& entries, bool collections) {
    std::set<std::string> identifiers;
    for (const Entry& entry : entries) {
        if (entry.isCollection == collections) {
            identifiers.insert(entry.identifier);
        }
    }
    return identifiers;
}

// The stored objects of both kinds for the entries; a kind whose lookup fails records that error for its items.
std::pair<Writing::ObjectsByIdentifier, Writing::ObjectsByIdentifier>
lookUp(DeleteRun& run, const std::vector<Entry>& entries, std::set<std::string>& unreadable) {
    std::pair<Writing::ObjectsByIdentifier, Writing::ObjectsByIdentifier> found;
    for (bool collections : {false, true}) {
        const std::set<std::string> identifiers = identifiersOf(entries, collections);
        auto stored =
            Writing::fetch(run.context, collections ? Model::kCollectionEntity : Model::kMediaEntity, identifiers);
        if (stored) {
            (collections ? found.second : found.first) = std::move(*stored);
            continue;
        }
        for (const std::string& identifier : identifiers) {
            Writing::record(run.errors, identifier, stored.error());
            unreadable.insert(identifier);
        }
    }
    return found;
}

// Takes the items out of the target only: its order loses every occurrence and the relation goes; the items stay.
void removeFromCollection(DeleteRun& run, const std::vector<Entry>& entries, const std::string& targetIdentifier) {
    fnd::Expected<Object> target = Writing::fetchOne(run.context, Model::kCollectionEntity, targetIdentifier);
    if (!target) {
        for (const Entry& entry : entries) {
            Writing::record(run.errors, entry.identifier, target.error());
        }
        return;
    }
    // The lookup worked but found no such collection, so there is nothing to unlink and no item
    // error is recorded.
    if (!*target) {
        return;
    }
    std::set<std::string> unreadable;
    auto [media, collections] = lookUp(run, entries, unreadable);
    for (const Entry& entry : entries) {
        // The order holds plain identifiers, so it can be shortened without the stored object. The
        // relation below needs that object and is skipped when it was not found or could not be
        // read.
        removeFromOrder(run, *target, entry.identifier);
        if (unreadable.contains(entry.identifier)) {
            continue;
        }
        const auto& stored = entry.isCollection ? collections : media;
        if (auto object = stored.find(entry.identifier); object != stored.end()) {
            (*target)->removeObject(entry.isCollection ? Model::kHasCollections : Model::kContains, object->second);
        }
    }
    writeOrders(run);
}

// Reads every relationship of the object into the context, so that deleting it later finds them there. Once changes
// are pending, each read from the store replays them first: reading everything before deleting keeps a large delete
// linear.
void readRelationships(const Object& object) {
    for (const store::RelationshipDescription& relationship : object->entity().relationships()) {
        if (relationship.toMany) {
            object->objects(relationship.name);
        } else {
            object->object(relationship.name);
        }
    }
}

// Deletes the items from the store: a playlist leaves the order of every collection above it (the root's
// included), a song the order of every collection that holds it.
void deleteFromStore(DeleteRun& run, const std::vector<Entry>& entries) {
    std::set<std::string> unreadable;
    auto [media, collections] = lookUp(run, entries, unreadable);
    fnd::Expected<Object> root =
        Writing::fetchOne(run.context, Model::kCollectionEntity, OVMusicLocalStoreCoordinator::kRootPlaylist);
    // Deleting waits until the loop has read the relationships and holders of the entries.
    // removeFromOrder changes just the copies in the run, so the loop itself adds no pending
    // change for later reads to replay.
    std::vector<Object> doomed;
    for (const Entry& entry : entries) {
        if (unreadable.contains(entry.identifier)) {
            continue;
        }
        (entry.isCollection ? run.deletedCollections : run.deletedMedia).insert(entry.identifier);
        const auto& stored = entry.isCollection ? collections : media;
        auto object = stored.find(entry.identifier);
        if (object == stored.end()) {
            continue;
        }
        readRelationships(object->second);
        std::vector<Object> holders =
            object->second->objects(entry.isCollection ? Model::kBelongsToCollections : Model::kBelongsTo);
        // The root is added whether or not the relation already names it. If it appears twice, the
        // second removal finds nothing to erase.
        if (entry.isCollection && root && *root) {
            holders.push_back(*root);
        }
        for (const Object& holder : holders) {
            removeFromOrder(run, holder, entry.identifier);
        }
        doomed.push_back(object->second);
    }
    for (const Object& object : doomed) {
        run.context.deleteObject(object);
    }
    writeOrders(run);
}

} // namespace

// A null target means deletion from the store, a given one means unlinking. Null items are
// skipped, and identifiers are copied here so that the queued work does not need the item objects.
// Cancelling the returned request silences the completion but does not stop the delete.
OVMusicLocalStoreCoordinator::Request
OVMusicLocalStoreCoordinator::deleteMediaItems(Items items, std::shared_ptr<OVDataStoreItemCollection> target,
                                               ErrorCompletion completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    std::vector<Entry> entries;
    for (const auto& item : items) {
        if (item) {
            entries.push_back({item->identifier(), item->isCollection()});
        }
    }
    std::optional<std::string> targetIdentifier;
    if (target) {
        targetIdentifier = target->identifier();
    }
    onStoreQueue([entries = std::move(entries), targetIdentifier, completion = std::move(completion),
                  request](OVMusicLocalStoreCoordinator& self) {
        auto context = self.privateObjectContext();
        DeleteRun run(*context);
        // The block finishes before this call returns, so the run can be captured by reference and
        // the save below sees the finished changes.
        context->performBlockAndWait([&] {
            if (targetIdentifier) {
                removeFromCollection(run, entries, *targetIdentifier);
            } else {
                deleteFromStore(run, entries);
            }
        });
        std::optional<fnd::Error> failure = self.saveContext();
        if (!targetIdentifier) {
            Writing::removeSortTypes(run.deletedCollections);
            Writing::removeFromOrderLists(run.deletedMedia);
            for (const auto& deleted : {run.deletedMedia, run.deletedCollections}) {
                for (const std::string& identifier : deleted) {
                    self.forgetPooled(identifier);
                }
            }
        }
        // A save error concerns the whole call and wins over item errors, which are reported only
        // when the save went through.
        if (!failure) {
            failure = Writing::tableError(kRemoveFailDomain, 310, run.errors);
        }
        deliver(request, [completion, failure] {
            if (completion) {
                completion(failure);
            }
        });
    });
    return request;
}

// Only the media item type searches the songs; any other type is looked up as a collection. An
// empty name is answered with 304 on the calling thread before this returns, with nothing queued.
OVMusicLocalStoreCoordinator::Request OVMusicLocalStoreCoordinator::renameItem(std::shared_ptr<OVDataStoreItem> item,
                                                                               OVMusicLocalStoreItemType type,
                                                                               std::string name,
                                                                               ErrorCompletion completion) {
    auto request = std::make_shared<OVStoreFetchRequest>();
    if (name.empty()) {
        if (completion) {
            completion(fnd::Error(kParameterErrorDomain, 304));
        }
        return request;
    }
    const std::string identifier = item ? item->identifier() : std::string();
    const bool media = type == OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem;
    onStoreQueue([identifier, media, name = std::move(name), completion = std::move(completion),
                  request](OVMusicLocalStoreCoordinator& self) {
        std::optional<fnd::Error> failure;
        bool renamed = false;
        // Collections are looked up in the private context too: the store queue never waits for the main thread.
        auto rename = [&](Object object, std::optional<fnd::Error> error) {
            // Three outcomes: an error is kept for the completion, an object gets the new name,
            // and neither means the item is not stored, which leaves both variables as they were.
            if (error) {
                failure = std::move(error);
            } else if (object) {
                object->setValue(Model::kName, fnd::Value(name));
                renamed = true;
            }
        };
        if (media) {
            self.fetchMediaSync(identifier, rename);
        } else {
            self.fetchCollectionSync(identifier, rename);
        }
        // The condition protects the error too: without it, the result of the save would replace a
        // lookup failure.
        if (renamed) {
            failure = self.saveContext();
        }
        deliver(request, [completion, failure] {
            if (completion) {
                completion(failure);
            }
        });
    });
    return request;
}
