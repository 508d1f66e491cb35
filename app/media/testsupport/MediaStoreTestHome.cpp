/*
 * Gives a test its own music store, opened by the first coordinator() call, and keeps a record of
 * the errors presented. The destructor and relaunch() share one order: finish the store queue's
 * work, deliver what it handed to the main queue, then let go of the coordinator. The error list
 * is reached from the installed handler as well as from the test, so it is touched only under its
 * mutex.
 */
#include "app/media/testsupport/MediaStoreTestHome.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace media::test {

MediaStoreTestHome::MediaStoreTestHome() {
    installErrorRecorder();
}

MediaStoreTestHome::~MediaStoreTestHome() {
    if (coordinator_) {
        settle();
        coordinator_.reset();
    }
}

void MediaStoreTestHome::installErrorRecorder() {
    // Captures the two shared pointers rather than this, so the handler still has a list and a
    // mutex to use if it runs after this object is gone.
    OVSettingsEnvironment::setPresentError([mutex = errorsMutex_, errors = errors_](const fnd::Error& error, bool fatal) {
        std::lock_guard lock(*mutex);
        errors->push_back({error, fatal});
    });
}

std::shared_ptr<OVMusicLocalStoreCoordinator> MediaStoreTestHome::coordinator() {
    if (!coordinator_) {
        coordinator_ = OVMusicLocalStoreCoordinator::make(storePath());
    }
    return coordinator_;
}

std::string MediaStoreTestHome::storePath() const {
    return OVDefaults::sharedDefaults()->applicationSupportFolder() + "/" +
           OVMusicLocalStoreCoordinator::kStoreFileName;
}

void MediaStoreTestHome::pumpMainQueue() {
    fnd::RunLoop::main().runOnce();
}

void MediaStoreTestHome::settle() {
    if (coordinator_) {
        // The empty block returns only when its turn has come, after the blocks submitted before
        // it. Calling this from the store queue itself would deadlock.
        coordinator_->dispatchQueue()->sync([] {});
    }
    pumpMainQueue();
}

void MediaStoreTestHome::relaunch() {
    if (coordinator_) {
        settle();
        coordinator_.reset();
    }
    OVDefaults::sharedDefaults()->synchronize();
    TemporaryHome::relaunch();
}

std::vector<MediaStoreTestHome::PresentedError> MediaStoreTestHome::presentedErrors() const {
    std::lock_guard lock(*errorsMutex_);
    return *errors_;
}

void MediaStoreTestHome::clearPresentedErrors() {
    std::lock_guard lock(*errorsMutex_);
    errors_->clear();
}

} // namespace media::test
