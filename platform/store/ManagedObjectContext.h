#pragma once

#include "platform/foundation/Expected.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace fnd {
class DispatchQueue;
}

namespace store {

class SqliteDatabase;
class SqliteStatement;

// A scratch pad of managed objects over a store, or over a parent context. Inserts, changes and deletions stay
// in the context until `save`: a context on a coordinator writes them to the store in one transaction; a child
// context hands them to its parent, which saves them later. Fetches see the context's unsaved changes (and its
// parents').
//
// Threads: a main-queue context belongs to the main thread, where `performBlockAndWait` runs the block at once,
// nested calls included; a call from another thread waits until the context is free, then runs the block there. A
// private context serializes its blocks on its own serial dispatch queue, running nested calls inline. Every
// method is serialized on the context either way, so a stray call from the wrong thread is slow, never a race.
class ManagedObjectContext {
    struct Key {};

public:
    enum class ConcurrencyType { MainQueue, PrivateQueue };
    using ObjectList = std::vector<std::shared_ptr<ManagedObject>>;

    ManagedObjectContext(Key, ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator,
                         std::shared_ptr<ManagedObjectContext> parent);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    static std::shared_ptr<ManagedObjectContext> make(ConcurrencyType type,
                                                      std::shared_ptr<PersistentStoreCoordinator> coordinator);
    static std::shared_ptr<ManagedObjectContext> makeChild(ConcurrencyType type,
                                                           std::shared_ptr<ManagedObjectContext> parent);

    ConcurrencyType concurrencyType() const { return type_; }
    const std::shared_ptr<ManagedObjectContext>& parentContext() const { return parent_; }
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const { return coordinator_; }
    const ManagedObjectModel& model() const { return coordinator_->model(); }

    void performBlockAndWait(const std::function<void()>& block);

    // A new object of the entity with its attributes' defaults; none (and a log line) for an unknown entity.
    std::shared_ptr<ManagedObject> insertNewObject(std::string_view entityName);
    // Applies the delete rules at once; the object itself goes from the store with the next save.
    void deleteObject(const std::shared_ptr<ManagedObject>& object);

    fnd::Expected<FetchRequest> fetchRequest(std::string_view entityName) const;
    fnd::Expected<ObjectList> execute(const FetchRequest& request);
    fnd::Expected<size_t> count(const FetchRequest& request);
    // The object with the id in this context, read from the store when needed; none when there is no such object.
    std::shared_ptr<ManagedObject> objectWithID(const ManagedObjectID& id);

    bool hasChanges() const;
    // Validates and writes every change; on failure nothing is written and the changes stay in the context.
    fnd::Status save();
    // Forgets every unsaved change.
    void rollback();
    // Forgets every unsaved change and rereads every object the context holds from the store (through the parents);
    // an object the store no longer holds leaves the context. A child whose save reached a parent that then failed
    // to save believes those changes stored; this brings it back to what the store holds.
    void refreshAllObjects();
    // Rereads the object from the store (through the parents). Merging keeps its unsaved changes; otherwise they
    // are dropped.
    void refreshObject(const std::shared_ptr<ManagedObject>& object, bool mergeChanges);

private:
    friend class ManagedObject;
    friend class StoreWriter;

    using ObjectMap = std::map<ManagedObjectID, std::shared_ptr<ManagedObject>>;
    // Join table index, source key, target key: true for a link to add, false for one to remove.
    using JoinKey = std::tuple<size_t, int64_t, int64_t>;
    using Lock = std::unique_lock<std::recursive_mutex>;

    Lock lock() const { return Lock(mutex_); }
    bool hasPendingWrites() const;
    bool owns(const ManagedObject& object) const;
    const EntityDescription* entityInModel(const EntityDescription& entity) const;
    ManagedObjectID idFor(const EntityDescription& entity, int64_t key) const;

    // The store, with the parents' (and optionally this context's) unsaved changes written into a transaction that
    // is rolled back afterwards, so that SQL sees what this context sees.
    fnd::Status withStore(bool includeOwnChanges, const std::function<fnd::Status(SqliteDatabase&)>& body);

    std::shared_ptr<ManagedObject> registered(const ManagedObjectID& id);
    void registerObject(const std::shared_ptr<ManagedObject>& object);
    std::shared_ptr<ManagedObject> newObject(const EntityDescription& entity, int64_t key);
    // The registered object for the row the statement is on, or a new one read from it.
    std::shared_ptr<ManagedObject> objectForRow(const EntityDescription& entity, const SqliteStatement& row);
    fnd::Expected<ObjectList> load(const EntityDescription& entity, const std::vector<int64_t>& keys);
    std::shared_ptr<ManagedObject> objectFor(const EntityDescription& entity, int64_t key);
    void markUpdated(ManagedObject& object);

    fnd::Value valueOf(const ManagedObject& object, std::string_view key);
    void setValueOf(ManagedObject& object, std::string_view key, fnd::Value value);
    void setAttribute(ManagedObject& object, const AttributeDescription& attribute, fnd::Value value);
    std::shared_ptr<ManagedObject> objectOf(const ManagedObject& object, std::string_view key);
    void setObjectOf(ManagedObject& object, std::string_view key, const std::shared_ptr<ManagedObject>& target);
    void assignToOne(ManagedObject& object, const RelationshipDescription& relationship, int64_t target);
    ObjectList objectsOf(const ManagedObject& object, std::string_view key);
    // The live members of a to-many relationship; the first call reads them from the store.
    ObjectList members(const ManagedObject& object, const RelationshipDescription& relationship);
    void changeMembership(ManagedObject& object, std::string_view key, const std::shared_ptr<ManagedObject>& member,
                          bool add);
    void link(const RelationshipDescription& relationship, int64_t owner, int64_t member, bool add);
    // Whether deleting an object reads what the relationship holds: only a nullified relationship without an
    // inverse has nothing to change at its other end.
    static bool readsOnDelete(const RelationshipDescription& relationship);
    void deleteLocked(const std::shared_ptr<ManagedObject>& object);
    // Reads the objects and everything deleting them reads (and, through cascades, deletes) in a few queries, so
    // that the deletions afterwards find it all in the context. The objects stay registered while the list lives.
    ObjectList prepareDeletion(const std::vector<ManagedObjectID>& ids);
    // The members of one to-many relationship for all the owners, read for those that have not read them yet in
    // one query.
    ObjectList membersOfAll(const RelationshipDescription& relationship, const ObjectList& owners);

    fnd::Status validate();
    void absorb(ManagedObjectContext& child);
    void didSave();

    const ConcurrencyType type_;
    const std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    const std::shared_ptr<ManagedObjectContext> parent_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
    mutable std::recursive_mutex mutex_;

    std::unordered_map<ManagedObjectID, std::weak_ptr<ManagedObject>> registry_;
    size_t registryPruneSize_ = 1024;
    ObjectMap inserted_;
    ObjectMap updated_;
    ObjectMap deleted_;
    std::map<JoinKey, bool> links_;
    // Whether the four change sets above may hold anything; children read it without taking the lock, so that a
    // parent without changes is never waited for.
    std::atomic<bool> pending_{false};
};

} // namespace store
