/*
 * Answers questions about a store by fetching objects through the coordinator's private context
 * and copying plain values out. Every query goes through fetch, and those about one object's
 * contents add readLast, which picks the object and runs a small reader on it. Both touch managed
 * objects inside the context's block, so callers receive strings, numbers and values rather than
 * live objects.
 */
#include "app/media/testsupport/MediaStoreContents.h"

#include "app/media/OVMediaStoreQuery.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVOrderList.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

namespace media::test {

namespace {

using Objects = OVMediaStoreQuery::Objects;

// Without an identifier it returns all objects of the entity. A query that fails leaves the list
// empty, so callers can't tell a failed fetch from one that matched nothing.
Objects fetch(OVMusicLocalStoreCoordinator& coordinator, const std::string& entity,
              const std::optional<std::string>& identifier) {
    Objects objects;
    auto context = coordinator.privateObjectContext();
    context->performBlockAndWait([&] {
        OVMediaStoreQuery query(entity);
        if (identifier) {
            query.where("identifier == %@", {fnd::Value(*identifier)});
        }
        if (auto found = query.execute(*context)) {
            objects = std::move(*found);
        }
    });
    return objects;
}

// The reader's return type decides what a missing object looks like: a null value for value(), an
// empty vector for related(), no number for linkedPlayCount(). When several objects share the
// identifier, the last one fetched is read.
template <class Read>
auto readLast(OVMusicLocalStoreCoordinator& coordinator, const std::string& entity, const std::string& identifier,
              Read read) -> decltype(read(std::shared_ptr<store::ManagedObject>())) {
    Objects objects = fetch(coordinator, entity, identifier);
    if (objects.empty()) {
        return {};
    }
    decltype(read(objects.back())) result{};
    // The reader runs inside the block and its result is assigned to a local outside it, which is
    // filled by the time performBlockAndWait returns.
    coordinator.privateObjectContext()->performBlockAndWait([&] { result = read(objects.back()); });
    return result;
}

} // namespace

MediaStoreContents::MediaStoreContents(std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {}

std::vector<std::string> MediaStoreContents::identifiers(const std::string& entity) const {
    Objects objects = fetch(*coordinator_, entity, std::nullopt);
    std::vector<std::string> identifiers;
    coordinator_->privateObjectContext()->performBlockAndWait([&] {
        for (const auto& object : objects) {
            identifiers.push_back(object->value(OVMusicStoreModel::kIdentifier).stringValue());
        }
    });
    return identifiers;
}

size_t MediaStoreContents::count(const std::string& entity, const std::string& identifier) const {
    // Counts every match, so 2 reveals a duplicate that value() and related() would hide by
    // reading just the last object.
    return fetch(*coordinator_, entity, identifier).size();
}

fnd::Value MediaStoreContents::value(const std::string& entity, const std::string& identifier,
                                      const std::string& key) const {
    return readLast(*coordinator_, entity, identifier, [&](const auto& object) { return object->value(key); });
}

std::vector<std::string> MediaStoreContents::related(const std::string& entity, const std::string& identifier,
                                                      const std::string& relationship) const {
    // An object without members and an object that doesn't exist both give an empty list; use
    // count() to tell them apart.
    return readLast(*coordinator_, entity, identifier, [&](const auto& object) {
        std::vector<std::string> identifiers;
        for (const auto& member : object->objects(relationship)) {
            identifiers.push_back(member->value(OVMusicStoreModel::kIdentifier).stringValue());
        }
        return identifiers;
    });
}

std::optional<std::vector<std::string>> MediaStoreContents::order(const std::string& collection) const {
    // order() and records() decode the same stored attribute in two ways. For a collection that
    // doesn't exist, the decoder is handed a null value.
    return OVOrderList::identifiers(
        value(OVMusicStoreModel::kCollectionEntity, collection, OVMusicStoreModel::kOrderList));
}

std::optional<std::vector<OVMixedSourceRecord>> MediaStoreContents::records(const std::string& collection) const {
    return OVOrderList::records(value(OVMusicStoreModel::kCollectionEntity, collection, OVMusicStoreModel::kOrderList));
}

std::optional<int64_t> MediaStoreContents::linkedPlayCount(const std::string& media) const {
    return readLast(*coordinator_, OVMusicStoreModel::kMediaEntity, media,
                    [&](const auto& object) -> std::optional<int64_t> {
                        auto record = object->object(OVMusicStoreModel::kPlayedOn);
                        if (!record) {
                            // No number covers both a media object without a play record and a
                            // media object that isn't there.
                            return std::nullopt;
                        }
                        return record->value(OVMusicStoreModel::kPlayCount).intValue();
                    });
}

} // namespace media::test
