#pragma once

#include "platform/foundation/Value.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/ManagedObjectModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace store {

class ManagedObjectContext;

// One object of an entity as one context sees it: its attribute values and relationships, with the changes made
// since the context last saved. A context holds one object per stored row, so two fetches of the same row give the
// same object. Read and change objects inside their context's performBlockAndWait (or on the main thread for a
// main-queue context); they are safe to call from elsewhere, but then their values may change underneath.
//
// Relationship changes keep the inverse side in step: adding a collection to a media item's `belongs_To` adds the
// item to the collection's `contains`. A deleted object stays readable until its context saves.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
    struct Key {};

public:
    ManagedObject(Key, std::shared_ptr<const ManagedObjectModel> model, const EntityDescription& entity,
                  ManagedObjectID id, ManagedObjectContext* context);
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }
    const ManagedObjectID& objectID() const { return id_; }
    // None once the context is gone, the object was deleted and saved, or its insertion rolled back.
    ManagedObjectContext* managedObjectContext() const { return context_; }

    // An attribute's value; null when it has none. Unknown keys read as null and are logged.
    fnd::Value value(std::string_view key) const;
    void setValue(std::string_view key, fnd::Value value);

    // A to-one relationship.
    std::shared_ptr<ManagedObject> object(std::string_view key) const;
    void setObject(std::string_view key, const std::shared_ptr<ManagedObject>& object);

    // A to-many relationship: a set, handed out in the order its members were created.
    std::vector<std::shared_ptr<ManagedObject>> objects(std::string_view key) const;
    void addObject(std::string_view key, const std::shared_ptr<ManagedObject>& object);
    void removeObject(std::string_view key, const std::shared_ptr<ManagedObject>& object);

    bool isInserted() const;
    bool isUpdated() const;
    bool isDeleted() const;
    bool hasChanges() const { return isInserted() || isUpdated() || isDeleted(); }

private:
    friend class ManagedObjectContext;
    friend class StoreWriter;
    friend class RowReader;

    // The primary keys of a to-many relationship's members, sorted, so membership tests and appends are cheap.
    class Members {
    public:
        bool insert(int64_t key);
        bool erase(int64_t key);
        bool contains(int64_t key) const;
        const std::vector<int64_t>& keys() const { return keys_; }

    private:
        std::vector<int64_t> keys_;
    };

    std::shared_ptr<const ManagedObjectModel> model_;
    const EntityDescription* entity_;
    ManagedObjectID id_;
    ManagedObjectContext* context_;

    // Attributes by slot, as now and as last saved (or loaded).
    std::vector<fnd::Value> values_;
    std::vector<fnd::Value> savedValues_;
    // To-one relationships by slot as primary keys of the destination, 0 for none.
    std::vector<int64_t> toOne_;
    std::vector<int64_t> savedToOne_;
    // To-many relationships by slot, once read.
    mutable std::vector<std::optional<Members>> toMany_;

    bool inserted_ = false;
    bool updated_ = false;
    bool deleted_ = false;
};

} // namespace store
