/*
 * Collects entity descriptions and, in validate, turns the names they give for destinations and
 * inverses into pointers. resolve makes two passes: the first checks names and attribute defaults,
 * the second links relationships, which needs the full list because a destination may be declared
 * after the entity that leads to it. Only when both passes succeed are the entities frozen and the
 * model marked validated, after which entity() aborts instead of adding more.
 */
#include "platform/store/ManagedObjectModel.h"

#include "platform/foundation/Log.h"
#include "platform/store/StoreError.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <utility>

namespace store {

namespace {

bool isIdentifier(std::string_view name) {
    // The cast keeps characters above 127 from reaching isdigit as negative numbers, which is
    // undefined; an empty name is refused before front() reads it.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string lowercased(std::string_view name) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

fnd::Error invalid(std::string description) {
    return makeStoreError(StoreErrorCode::ModelInvalid, "The data model is invalid: " + std::move(description) + ".");
}

} // namespace

ManagedObjectModel::ManagedObjectModel(int64_t version) : version_(version) {}

EntityDescription& ManagedObjectModel::entity(std::string name, std::string className) {
    if (validated_) {
        // Contexts and stores rely on the entities they were given; a model in use never changes.
        fnd::Log::write(fnd::LogLevel::Fault, "store", "the model is in use; entity " + name + " cannot join it");
        std::abort();
    }
    // The size before the push becomes the entity's index, so entityAt(index) finds it again. Each
    // description has its own allocation, so references handed out here stay valid while the
    // vector grows.
    entities_.push_back(std::make_unique<EntityDescription>(std::move(name), std::move(className), entities_.size()));
    return *entities_.back();
}

const EntityDescription* ManagedObjectModel::entityNamed(std::string_view name) const {
    for (const auto& entity : entities_) {
        if (entity->name() == name) {
            return entity.get();
        }
    }
    return nullptr;
}

// A second call after success returns at once; after a failure nothing is frozen, so the model can
// be corrected and validated again.
fnd::Status ManagedObjectModel::validate() {
    if (validated_) {
        return {};
    }
    if (auto status = resolve(); !status) {
        return status;
    }
    for (auto& entity : entities_) {
        entity->frozen_ = true;
    }
    validated_ = true;
    return {};
}

fnd::Status ManagedObjectModel::resolve() {
    std::set<std::string> entityNames;
    for (auto& entity : entities_) {
        const std::string& name = entity->name();
        const std::string lower = lowercased(name);
        // Z_ names are kept for the store's own tables, such as Z_METADATA, and sqlite_ names are
        // reserved by SQLite.
        if (!isIdentifier(name) || lower.starts_with("z_") || lower.starts_with("sqlite_")) {
            return invalid("'" + name + "' cannot name an entity");
        }
        // Lower-cased because SQLite ignores case in table and column names.
        if (!entityNames.insert(lower).second) {
            return invalid("two entities are named '" + name + "'");
        }
        std::set<std::string> propertyNames;
        // Attributes and relationships share one set, so an attribute "name" and a relationship
        // "Name" clash too.
        const auto checkProperty = [&](const std::string& property) -> fnd::Status {
            const std::string lowerProperty = lowercased(property);
            if (!isIdentifier(property) || lowerProperty == "z_pk") {
                return invalid("'" + property + "' cannot name a property of " + name);
            }
            if (!propertyNames.insert(lowerProperty).second) {
                return invalid(name + " has two properties named '" + property + "'");
            }
            return {};
        };
        for (const auto& attribute : entity->attributes_) {
            if (auto status = checkProperty(attribute.name); !status) {
                return status;
            }
            if (attribute.type == AttributeType::Transformable && attribute.options.valueTransformerName.empty()) {
                return invalid("the transformable attribute " + name + "." + attribute.name +
                               " names no value transformer");
            }
            const fnd::Value& fallback = attribute.options.defaultValue;
            if (!fallback.isNull() && attribute.type != AttributeType::Transformable) {
                if (auto problem = attribute.problemWith(fallback); !problem.empty()) {
                    return invalid("the default value of " + name + "." + attribute.name +
                                   " is unsuitable: " + problem);
                }
            }
        }
        for (const auto& relationship : entity->relationships_) {
            if (auto status = checkProperty(relationship.name); !status) {
                return status;
            }
        }
    }

    for (auto& entity : entities_) {
        // Emptied because a failed earlier run may have left entries, which would otherwise appear
        // twice.
        entity->toOne_.clear();
        entity->toMany_.clear();
        for (auto& relationship : entity->relationships_) {
            const std::string where = entity->name() + "." + relationship.name;
            relationship.source = entity.get();
            relationship.destination = entityNamed(relationship.destinationName);
            if (!relationship.destination) {
                return invalid(where + " leads to the unknown entity '" + relationship.destinationName + "'");
            }
            relationship.inverse = nullptr;
            if (!relationship.inverseName.empty()) {
                const RelationshipDescription* inverse =
                    relationship.destination->relationshipNamed(relationship.inverseName);
                if (!inverse) {
                    return invalid("the inverse of " + where + ", '" + relationship.inverseName +
                                   "', is no relationship of " + relationship.destinationName);
                }
                // Both sides must agree: if Song.lists names List.songs, then List.songs has to
                // lead to Song and name lists.
                if (inverse->destinationName != entity->name() || inverse->inverseName != relationship.name) {
                    return invalid(where + " and " + relationship.destinationName + "." + inverse->name +
                                   " must name each other as inverses");
                }
                // A relationship that names itself passes the mutual check above, so its address
                // has to be compared.
                if (inverse == &relationship) {
                    return invalid(where + " cannot be its own inverse");
                }
                relationship.inverse = inverse;
            }
            auto& list = relationship.toMany ? entity->toMany_ : entity->toOne_;
            // Slots count separately for to-one and to-many: the first of each kind in an entity
            // gets slot 0. The lists keep pointers into relationships_, whose elements must stay
            // where they are afterwards.
            relationship.slot = list.size();
            list.push_back(&relationship);
        }
    }
    return {};
}

} // namespace store
