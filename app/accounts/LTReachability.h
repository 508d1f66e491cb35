#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <memory>

// The account code's view of the network: whether the Internet can be reached now, and a notice on the default
// centre, always on the main thread, when that may have changed. Over net::Reachability::shared().
class LTReachability {
public:
    static constexpr const char* kLTReachability_NetworkStatusChangedNotification =
        "kLTReachability_NetworkStatusChangedNotification";

    // Created at the first call; lives as long as the process.
    static LTReachability& sharedReachability();

    bool isInternetReachable() const;

    ~LTReachability();
    LTReachability(const LTReachability&) = delete;
    LTReachability& operator=(const LTReachability&) = delete;

private:
    LTReachability();

    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
};
