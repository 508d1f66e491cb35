/*
 * Combines a store tag, an entity pointer and a primary key into a small value that can be copied,
 * compared and hashed. Equality, ordering and the hash read these same three fields, so ids can
 * serve as keys in ordered and unordered containers. The entity is a bare pointer, so the model
 * that owns the description has to outlive the ids.
 */
#pragma once

#include "platform/store/EntityDescription.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace store {

// Names one stored object of one store, the same in every context on that store: hand it to another context's
// objectWithID to reach the object there. Objects get their id when they are inserted.
class ManagedObjectID {
public:
    ManagedObjectID() = default;
    ManagedObjectID(uint64_t storeTag, const EntityDescription* entity, int64_t primaryKey)
        : storeTag_(storeTag), entity_(entity), primaryKey_(primaryKey) {}

    bool isNull() const { return entity_ == nullptr; }
    const EntityDescription* entity() const { return entity_; }
    std::string_view entityName() const { return entity_ ? std::string_view(entity_->name()) : std::string_view(); }
    int64_t primaryKey() const { return primaryKey_; }
    uint64_t storeTag() const { return storeTag_; }

    bool operator==(const ManagedObjectID& other) const {
        return storeTag_ == other.storeTag_ && entity_ == other.entity_ && primaryKey_ == other.primaryKey_;
    }
    std::strong_ordering operator<=>(const ManagedObjectID& other) const {
        if (auto c = storeTag_ <=> other.storeTag_; c != 0) {
            return c;
        }
        // Entities are ordered by their index in the model, not by address, so ids of one store
        // sort the same from run to run.
        if (auto c = entityIndex() <=> other.entityIndex(); c != 0) {
            return c;
        }
        return primaryKey_ <=> other.primaryKey_;
    }

private:
    size_t entityIndex() const { return entity_ ? entity_->index() : 0; }

    uint64_t storeTag_ = 0;
    const EntityDescription* entity_ = nullptr;
    int64_t primaryKey_ = 0;
};

} // namespace store

template <> struct std::hash<store::ManagedObjectID> {
    size_t operator()(const store::ManagedObjectID& id) const noexcept {
        size_t h = std::hash<int64_t>()(id.primaryKey());
        // Shifting the running hash into each further field makes the order of the fields count.
        h ^= std::hash<const void*>()(id.entity()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<uint64_t>()(id.storeTag()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};
