#pragma once

#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <memory>
#include <string>

namespace store {
class ManagedObject;
class ManagedObjectContext;
class PersistentStoreCoordinator;
} // namespace store

namespace media::test {

// Stored music objects without a coordinator: one main-queue context over a store file in a temporary folder, for
// tests of the item and collection views that take a stored object.
class MediaObjectStore {
public:
    MediaObjectStore();
    ~MediaObjectStore();

    // A new, unsaved object of the entity with the identifier.
    std::shared_ptr<store::ManagedObject> insert(const char* entity, const std::string& identifier);
    // A track whose `playUrl` is the file URL of the path.
    std::shared_ptr<store::ManagedObject> insertTrack(const std::string& identifier, const std::string& path);
    const std::shared_ptr<store::ManagedObjectContext>& context() const { return context_; }
    // A file path in the temporary folder.
    std::string file(const std::string& name) const { return folder_.file(name); }

private:
    fnd::test::TemporaryHome folder_{"orvo-media-objects"};
    std::shared_ptr<store::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<store::ManagedObjectContext> context_;
};

} // namespace media::test
