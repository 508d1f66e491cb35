#pragma once

#include <cstddef>
#include <string>

namespace store {

class EntityDescription;

// What deleting an object does to the objects at the other end of one of its relationships.
enum class DeleteRule {
    // They stay; their inverse no longer points at the deleted object.
    Nullify,
    // They are deleted too.
    Cascade,
    // The save fails while the relationship still holds an object.
    Deny,
};

struct RelationshipDescription {
    std::string name;
    std::string destinationName;
    // Empty when the relationship has no inverse.
    std::string inverseName;
    bool toMany = false;
    DeleteRule deleteRule = DeleteRule::Nullify;

    // Filled in when the model is validated.
    const EntityDescription* destination = nullptr;
    const RelationshipDescription* inverse = nullptr;
    const EntityDescription* source = nullptr;
    // Position among the entity's to-one or to-many relationships.
    size_t slot = 0;
};

} // namespace store
