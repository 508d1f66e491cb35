/*
 * Holds what a fetch asks for and checks it against the entity when it is set, so that a stored
 * predicate or sort order already fits the model. The entity is kept by address and has to outlive
 * the request.
 */
#include "platform/store/FetchRequest.h"

#include "platform/store/StoreError.h"

#include <utility>

namespace store {

FetchRequest::FetchRequest(const EntityDescription& entity) : entity_(&entity) {}

fnd::Status FetchRequest::setPredicate(std::string_view format, std::vector<fnd::Value> arguments) {
    auto predicate = Predicate::parse(*entity_, format, std::move(arguments));
    if (!predicate) {
        return predicate.error();
    }
    predicate_ = std::move(*predicate);
    return {};
}

fnd::Status FetchRequest::setPredicate(Predicate predicate) {
    // Entities are compared by address, not by name: an entity of the same name from another model
    // is refused, because the predicate's key paths belong to that other model.
    if (&predicate.entity() != entity_) {
        return makeStoreError(StoreErrorCode::PredicateArguments, "A predicate on " + predicate.entity().name() +
                                                                      " cannot filter " + entity_->name() + ".");
    }
    predicate_ = std::move(predicate);
    return {};
}

fnd::Status FetchRequest::setSortDescriptors(std::vector<SortDescriptor> descriptors) {
    std::vector<KeyPath> keyPaths;
    for (const auto& descriptor : descriptors) {
        auto keyPath = KeyPath::resolve(*entity_, descriptor.key);
        if (!keyPath) {
            return keyPath.error();
        }
        const AttributeDescription* attribute = keyPath->attribute;
        // A to-many path has no single value to sort by, and a path ending at a relationship has
        // no attribute at all.
        if (keyPath->toMany || !attribute || attribute->type == AttributeType::Binary ||
            attribute->type == AttributeType::Transformable) {
            return makeStoreError(StoreErrorCode::UnknownKey, "The key path '" + descriptor.key + "' cannot sort " +
                                                                  entity_->name() +
                                                                  ": it must end at an ordered attribute "
                                                                  "through to-one relationships only.");
        }
        keyPaths.push_back(std::move(*keyPath));
    }
    // Both lists are replaced together, only after every key has resolved, because the query pairs
    // them by index.
    sortDescriptors_ = std::move(descriptors);
    sortKeyPaths_ = std::move(keyPaths);
    return {};
}

} // namespace store
