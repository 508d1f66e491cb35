#pragma once

#include "app/media/OVDataStoreItemCollection.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVMusicLocalStoreCoordinator;

namespace media::test {

// Reads what a music store holds, through a coordinator's private context (so unsaved changes show) or, with a
// coordinator made for the purpose, what reached the file.
class MediaStoreContents {
public:
    explicit MediaStoreContents(std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator);

    // Every object's identifier in insertion order, duplicates included.
    std::vector<std::string> identifiers(const std::string& entity) const;
    size_t count(const std::string& entity, const std::string& identifier) const;
    // An attribute of the (last) object with the identifier; null when there is none.
    fnd::Value value(const std::string& entity, const std::string& identifier, const std::string& key) const;
    // The identifiers of the objects a relationship of the object holds, in their order.
    std::vector<std::string> related(const std::string& entity, const std::string& identifier,
                                     const std::string& relationship) const;
    // A collection's stored order, read as identifiers and as records.
    std::optional<std::vector<std::string>> order(const std::string& collection) const;
    std::optional<std::vector<OVMixedSourceRecord>> records(const std::string& collection) const;
    // The play count of the record the media's `played_On` points to; none when it points nowhere.
    std::optional<int64_t> linkedPlayCount(const std::string& media) const;

private:
    std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator_;
};

} // namespace media::test
