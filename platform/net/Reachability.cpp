/*
 * Keeps the last answer of a replaceable back end, so that queries only read a cached value under
 * mutex_. The back end's callback leads to refresh(), which asks again, stores a different answer
 * and posts the notice through the main queue.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/NetlinkReachabilityBackend.h"

namespace net {

Reachability& Reachability::shared() {
    static Reachability* instance = new Reachability(); // never destroyed: callers may ask during exit
    return *instance;
}

Reachability::Reachability() {
    setBackend(std::make_shared<NetlinkReachabilityBackend>());
}

Reachability::~Reachability() {
    if (backend_)
        backend_->stop();
}

bool Reachability::isInternetReachable() const {
    std::lock_guard lock(mutex_);
    return flags_.reachable && !flags_.connectionRequired;
}

ReachabilityFlags Reachability::flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

std::shared_ptr<ReachabilityBackend> Reachability::setBackend(std::shared_ptr<ReachabilityBackend> backend) {
    std::shared_ptr<ReachabilityBackend> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(backend_);
    }
    // Stopped without mutex_ held: stop() may wait for a callback that is inside refresh() and
    // needs that mutex.
    if (previous)
        previous->stop();
    {
        std::lock_guard lock(mutex_);
        backend_ = backend;
        // Without a back end the default flags apply, so the answer is "not reachable".
        flags_ = backend_ ? backend_->current() : ReachabilityFlags{};
    }
    // Started after the lock is released, as a back end may call back at once and refresh() locks
    // the same mutex.
    if (backend)
        backend->start([this] { refresh(); });
    return previous;
}

void Reachability::refresh() {
    ReachabilityFlags now;
    {
        std::lock_guard lock(mutex_);
        if (!backend_)
            return;
        now = backend_->current();
        // A new address on a link wakes the back end but may leave the default route as it was;
        // equal flags end here without a notice.
        if (now == flags_)
            return;
        flags_ = now;
    }
    // Posted after the lock is released, so observers can call flags(). They see the answer at
    // delivery, which may be newer than the change that caused the notice.
    fnd::DispatchQueue::main()->async(
        [this] { fnd::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, this); });
}

} // namespace net
