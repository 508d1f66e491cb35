/*
 * Swaps a back end with settable flags into Reachability::shared() and puts the previous one back
 * on destruction. set() stores the new flags first, then runs the callback that start() received.
 */
#include "platform/net/testsupport/FakeReachability.h"

#include "platform/net/Reachability.h"

#include <functional>
#include <mutex>

namespace net::test {

struct FakeReachability::Backend : ReachabilityBackend {
    std::mutex mutex;
    ReachabilityFlags flags;
    std::function<void()> changed;

    ReachabilityFlags current() override {
        std::lock_guard lock(mutex);
        return flags;
    }
    void start(std::function<void()> callback) override {
        std::lock_guard lock(mutex);
        changed = std::move(callback);
    }
    void stop() override {
        std::lock_guard lock(mutex);
        changed = nullptr;
    }
};

FakeReachability::FakeReachability(ReachabilityFlags initial) : backend_(std::make_shared<Backend>()) {
    backend_->flags = initial;
    previous_ = Reachability::shared().setBackend(backend_);
}

FakeReachability::~FakeReachability() {
    Reachability::shared().setBackend(previous_);
}

void FakeReachability::set(ReachabilityFlags flags) {
    // The callback is copied under the lock and run after its release: current() takes the same
    // non-recursive mutex, so a callback that reads the flags would otherwise deadlock.
    std::function<void()> changed;
    {
        std::lock_guard lock(backend_->mutex);
        backend_->flags = flags;
        changed = backend_->changed;
    }
    if (changed)
        changed();
}

} // namespace net::test
