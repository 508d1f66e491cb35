#pragma once

#include "platform/foundation/Expected.h"
#include "platform/store/KeyPath.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace store {

// What to fetch: the objects of one entity that match a predicate, in the order of the sort descriptors (ties and
// unsorted results in insertion order), from `fetchOffset` on and at most `fetchLimit` of them (0: no limit).
class FetchRequest {
public:
    explicit FetchRequest(const EntityDescription& entity);

    const EntityDescription& entity() const { return *entity_; }

    // Parses the predicate against the entity; on an error the request keeps its previous predicate.
    fnd::Status setPredicate(std::string_view format, std::vector<fnd::Value> arguments = {});
    fnd::Status setPredicate(Predicate predicate);
    const std::optional<Predicate>& predicate() const { return predicate_; }

    // Checks every key path against the entity; on an error the request keeps its previous sort descriptors.
    fnd::Status setSortDescriptors(std::vector<SortDescriptor> descriptors);
    const std::vector<SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    // The sort key paths as resolved, in the order of the descriptors.
    const std::vector<KeyPath>& sortKeyPaths() const { return sortKeyPaths_; }

    void setFetchLimit(size_t limit) { fetchLimit_ = limit; }
    size_t fetchLimit() const { return fetchLimit_; }
    void setFetchOffset(size_t offset) { fetchOffset_ = offset; }
    size_t fetchOffset() const { return fetchOffset_; }

private:
    const EntityDescription* entity_;
    std::optional<Predicate> predicate_;
    std::vector<SortDescriptor> sortDescriptors_;
    std::vector<KeyPath> sortKeyPaths_;
    size_t fetchLimit_ = 0;
    size_t fetchOffset_ = 0;
};

} // namespace store
