#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/store/SortDescriptor.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace store {
class ManagedObject;
class ManagedObjectContext;
} // namespace store

// One fetch of the music store as its reads and searches phrase it. Every value a caller passes (a search text, an
// identifier, a list of them) stays a bound argument of the predicate, so no text can change what the query does.
struct OVMediaStoreQuery {
    using Objects = std::vector<std::shared_ptr<store::ManagedObject>>;

    explicit OVMediaStoreQuery(std::string entityName) : entity(std::move(entityName)) {}

    std::string entity;
    // Empty: every object of the entity.
    std::string predicate;
    std::vector<fnd::Value> arguments;
    std::vector<store::SortDescriptor> sortDescriptors;

    // Narrows the query to objects whose name holds `text`, ignoring case; an absent or empty text narrows nothing.
    OVMediaStoreQuery& matchingName(const std::optional<std::string>& text);
    // Adds one condition, joined to the ones before with AND.
    OVMediaStoreQuery& where(const std::string& condition, std::vector<fnd::Value> values = {});

    // Runs in `context`; call it inside the context's block.
    fnd::Expected<Objects> execute(store::ManagedObjectContext& context) const;
};
