#pragma once

#include "platform/foundation/Expected.h"
#include "platform/store/EntityDescription.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The entities of a store, declared in code, with a version that grows whenever they do. A store written by an
// older version is migrated when it opens; one written by a newer version is refused.
//
//     auto model = std::make_shared<store::ManagedObjectModel>(2);
//     model->entity("OVPlayDate")
//         .attribute("identifier", store::AttributeType::String)
//         .attribute("playCount", store::AttributeType::Integer16, {.optional = false, .defaultValue = 0});
//
// Names are plain identifiers (letters, digits and '_'), unique within their scope regardless of letter case.
class ManagedObjectModel {
public:
    explicit ManagedObjectModel(int64_t version = 1);
    ManagedObjectModel(const ManagedObjectModel&) = delete;
    ManagedObjectModel& operator=(const ManagedObjectModel&) = delete;

    int64_t version() const { return version_; }

    // Adds an entity; its managed-object class name defaults to the entity name.
    EntityDescription& entity(std::string name, std::string className = {});
    const EntityDescription* entityNamed(std::string_view name) const;
    size_t entityCount() const { return entities_.size(); }
    const EntityDescription& entityAt(size_t index) const { return *entities_[index]; }

    // Checks names, resolves relationship destinations and inverse pairs, and fixes the model from then on.
    // Stores validate their model when they open.
    fnd::Status validate();
    bool isValidated() const { return validated_; }

private:
    fnd::Status resolve();

    int64_t version_;
    bool validated_ = false;
    std::vector<std::unique_ptr<EntityDescription>> entities_;
};

} // namespace store
