/*
 * Builds a small object store for tests in three steps: a coordinator over the media model, a
 * store file in the temporary folder, and a context on top. Objects are inserted into that context
 * and stay unsaved here.
 */
#include "app/media/testsupport/MediaObjectStore.h"

#include "platform/foundation/Url.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/testsupport/ProductModels.h"

#include <stdexcept>

namespace media::test {

MediaObjectStore::MediaObjectStore()
    : coordinator_(std::make_shared<store::PersistentStoreCoordinator>(store::test::ProductModels::media())) {
    const fnd::Status status = coordinator_->addPersistentStore(folder_.file("Objects.storedata"));
    if (!status.ok()) {
        // A constructor has no status to return, so a store that can't be opened surfaces as an
        // exception with the error's text.
        throw std::runtime_error(status.error().localizedDescription());
    }
    context_ = store::ManagedObjectContext::make(store::ManagedObjectContext::ConcurrencyType::MainQueue, coordinator_);
}

// Members are destroyed in reverse order of declaration, so the context and the coordinator are
// released before the folder that holds their file.
MediaObjectStore::~MediaObjectStore() = default;

std::shared_ptr<store::ManagedObject> MediaObjectStore::insert(const char* entity, const std::string& identifier) {
    auto object = context_->insertNewObject(entity);
    object->setValue("identifier", fnd::Value(identifier));
    return object;
}

std::shared_ptr<store::ManagedObject> MediaObjectStore::insertTrack(const std::string& identifier,
                                                                    const std::string& path) {
    auto track = insert("OVMedia", identifier);
    track->setValue("playUrl", fnd::Value(fnd::Url::fileURLWithPath(path).absoluteString()));
    return track;
}

} // namespace media::test
