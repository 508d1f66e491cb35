/*
 * Builds up an entity's attributes and relationships through chained calls and finds them by name.
 * Each declaration passes acceptsChanges() first; once the entity is frozen, a call logs an error,
 * adds nothing and still returns the entity, so a chain runs on.
 */
#include "platform/store/EntityDescription.h"

#include "platform/foundation/Log.h"

#include <utility>

namespace store {

// An empty class name falls back to the entity's name, taken from name_ because the parameter has
// been moved from by then.
EntityDescription::EntityDescription(std::string name, std::string className, size_t index)
    : name_(std::move(name)), className_(className.empty() ? name_ : std::move(className)), index_(index) {}

bool EntityDescription::acceptsChanges() const {
    if (frozen_) {
        fnd::Log::error("store", "entity " + name_ + " is part of a model in use and cannot change");
    }
    return !frozen_;
}

EntityDescription& EntityDescription::attribute(std::string name, AttributeType type, AttributeOptions options) {
    if (acceptsChanges()) {
        // The slot is the count before the append, so the first attribute gets 0 and slots match
        // positions in the vector.
        AttributeDescription attribute{std::move(name), type, std::move(options), attributes_.size()};
        // A default gets the same conversion as other values: 3.0 for an Integer32 is kept as 3.
        attribute.options.defaultValue = attribute.normalized(attribute.options.defaultValue);
        attributes_.push_back(std::move(attribute));
    }
    return *this;
}

EntityDescription& EntityDescription::toOne(std::string name, std::string destination, std::string inverse,
                                            DeleteRule rule) {
    return relationship(std::move(name), std::move(destination), std::move(inverse), false, rule);
}

EntityDescription& EntityDescription::toMany(std::string name, std::string destination, std::string inverse,
                                             DeleteRule rule) {
    return relationship(std::move(name), std::move(destination), std::move(inverse), true, rule);
}

EntityDescription& EntityDescription::relationship(std::string name, std::string destination, std::string inverse,
                                                   bool toMany, DeleteRule rule) {
    if (acceptsChanges()) {
        RelationshipDescription relationship;
        relationship.name = std::move(name);
        relationship.destinationName = std::move(destination);
        relationship.inverseName = std::move(inverse);
        relationship.toMany = toMany;
        relationship.deleteRule = rule;
        relationships_.push_back(std::move(relationship));
    }
    return *this;
}

// A linear search, exact in case. Names are not checked for duplicates on declaration, and the
// first match wins.
const AttributeDescription* EntityDescription::attributeNamed(std::string_view name) const {
    for (const auto& attribute : attributes_) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

const RelationshipDescription* EntityDescription::relationshipNamed(std::string_view name) const {
    for (const auto& relationship : relationships_) {
        if (relationship.name == name) {
            return &relationship;
        }
    }
    return nullptr;
}

} // namespace store
