/*
 * Passes the network layer's reachability change on as the account code's own notification, posted
 * on the main thread. The constructor registers the observer, so nothing is passed on until the
 * shared object has been created. isInternetReachable() asks the network layer at each call and
 * keeps no copy.
 */
#include "app/accounts/LTReachability.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/net/Reachability.h"

namespace {

void postChange() {
    fnd::NotificationCenter::defaultCenter().post(LTReachability::kLTReachability_NetworkStatusChangedNotification,
                                                  &LTReachability::sharedReachability());
}

} // namespace

LTReachability& LTReachability::sharedReachability() {
    static LTReachability reachability;
    return reachability;
}

LTReachability::LTReachability() {
    net::Reachability::shared();
    observation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        net::Reachability::kReachabilityChangedNotification, nullptr, nullptr, [](const auto&) {
            // The account code calls main-thread operations straight from the notice.
            if (fnd::DispatchQueue::isMainThread()) {
                postChange();
            } else {
                // Queued, so the state may have changed again before listeners hear of it.
                fnd::DispatchQueue::main()->async(postChange);
            }
        });
}

LTReachability::~LTReachability() = default;

bool LTReachability::isInternetReachable() const {
    return net::Reachability::shared().isInternetReachable();
}
