#pragma once

#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OVMusicLocalStoreCoordinator;

namespace media::test {

// A fresh home with a music store of its own: the coordinator is made over "Orvo3DMusicQueue.storedata" in this
// home's application support folder (never the program's shared one), and every error the store presents is
// recorded instead of shown.
class MediaStoreTestHome : public settings::test::TemporaryHome {
public:
    struct PresentedError {
        fnd::Error error;
        bool fatal = false;
    };

    MediaStoreTestHome();
    ~MediaStoreTestHome();

    // Made on first call (which opens the store and runs its fix-up), then the same one until relaunch().
    std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator();
    bool hasCoordinator() const { return coordinator_ != nullptr; }
    std::string storePath() const;
    // Runs the main queue's blocks that are waiting now.
    void pumpMainQueue();
    // Pumps the main queue until `done` holds; false when it did not within a bound only a fault reaches.
    template <class P>
    bool waitFor(P done, double seconds = 60) {
        return fnd::test::eventually([&] { return static_cast<bool>(done()); }, seconds);
    }
    // Waits until the store queue has run everything submitted so far, then delivers what it handed to the main
    // queue.
    void settle();
    // Like a new start of the program: the store queue is drained, the coordinator dropped and the user defaults
    // reread from disk. The next coordinator() opens the file again.
    void relaunch();

    std::vector<PresentedError> presentedErrors() const;
    void clearPresentedErrors();

private:
    void installErrorRecorder();

    std::shared_ptr<OVMusicLocalStoreCoordinator> coordinator_;
    std::shared_ptr<std::mutex> errorsMutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<PresentedError>> errors_ = std::make_shared<std::vector<PresentedError>>();
};

} // namespace media::test
