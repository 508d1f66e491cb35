#pragma once

#include "platform/foundation/Expected.h"
#include "platform/store/EntityDescription.h"

#include <string>
#include <string_view>
#include <vector>

namespace store {

// A dotted key path resolved against an entity: to-one hops, at most one to-many hop, and an attribute or a to-one
// relationship at the end ("played_On.playDate", "belongs_To.identifier", "played_On").
struct KeyPath {
    std::string text;
    std::vector<const RelationshipDescription*> before; // to-one hops before the to-many one (or all of them)
    const RelationshipDescription* toMany = nullptr;
    std::vector<const RelationshipDescription*> after; // to-one hops after the to-many one
    const AttributeDescription* attribute = nullptr;
    // Set instead of `attribute` when the path ends at a to-one relationship.
    const RelationshipDescription* toOneEnd = nullptr;

    // Each to-one hop is a table joined into the query, and SQLite joins at most 64 tables (the entity's own
    // included); a longer path could never be fetched, so it is refused when it is read.
    static constexpr size_t kMaximumToOneHops = 63;

    static fnd::Expected<KeyPath> resolve(const EntityDescription& entity, std::string_view text);
};

} // namespace store
