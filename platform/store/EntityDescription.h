/*
 * Holds the declaration of an entity and gives read access to it. Attributes and relationships are
 * appended in call order, and the lookups return pointers into those same vectors. Declaring
 * therefore has to be finished before pointers are kept, since a later append may move the
 * elements.
 */
#pragma once

#include "platform/store/AttributeDescription.h"
#include "platform/store/RelationshipDescription.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// One entity of a model: its attributes and relationships, declared in code and fixed once the model is in use.
class EntityDescription {
public:
    EntityDescription(std::string name, std::string className, size_t index);
    // A copy would carry over the raw pointers in toOne_ and toMany_, which would not lead to the
    // copy's own relationships.
    EntityDescription(const EntityDescription&) = delete;
    EntityDescription& operator=(const EntityDescription&) = delete;

    const std::string& name() const { return name_; }
    const std::string& managedObjectClassName() const { return className_; }
    // Position in the model.
    size_t index() const { return index_; }

    EntityDescription& attribute(std::string name, AttributeType type, AttributeOptions options = {});
    EntityDescription& toOne(std::string name, std::string destination, std::string inverse = {},
                             DeleteRule rule = DeleteRule::Nullify);
    EntityDescription& toMany(std::string name, std::string destination, std::string inverse = {},
                              DeleteRule rule = DeleteRule::Nullify);

    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
    // Null when no attribute has this name; the entity keeps ownership of the result.
    const AttributeDescription* attributeNamed(std::string_view name) const;
    const RelationshipDescription* relationshipNamed(std::string_view name) const;
    // Valid once the model is validated.
    const std::vector<const RelationshipDescription*>& toOneRelationships() const { return toOne_; }
    const std::vector<const RelationshipDescription*>& toManyRelationships() const { return toMany_; }

private:
    // Nothing in this class sets frozen_ or fills toOne_ and toMany_; as private members they are
    // left to this friend.
    friend class ManagedObjectModel;

    bool acceptsChanges() const;
    EntityDescription& relationship(std::string name, std::string destination, std::string inverse, bool toMany,
                                    DeleteRule rule);

    // Must stay declared before className_: members are initialised in this order, and className_
    // may be copied from name_.
    std::string name_;
    std::string className_;
    size_t index_;
    bool frozen_ = false;
    std::vector<AttributeDescription> attributes_;
    std::vector<RelationshipDescription> relationships_;
    std::vector<const RelationshipDescription*> toOne_;
    std::vector<const RelationshipDescription*> toMany_;
};

} // namespace store
