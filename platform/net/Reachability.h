#pragma once

#include "platform/net/ReachabilityBackend.h"

#include <memory>
#include <mutex>

namespace net {

// Whether the Internet can be reached now, for callers that fail early without a network or retry when it
// returns. One shared monitor watches for the life of the process and posts kReachabilityChangedNotification
// (object: the monitor) on the default centre, on the main thread, when the answer changes.
class Reachability {
public:
    static constexpr const char* kReachabilityChangedNotification = "NetReachabilityChangedNotification";

    // Created at the first call, on the kernel's routes (a default route means reachable).
    static Reachability& shared();

    bool isInternetReachable() const;
    ReachabilityFlags flags() const;
    // Puts another back end in place (a test's fake) and returns the one it replaced, stopped.
    std::shared_ptr<ReachabilityBackend> setBackend(std::shared_ptr<ReachabilityBackend> backend);

    ~Reachability();

private:
    Reachability();
    void refresh();

    mutable std::mutex mutex_;
    std::shared_ptr<ReachabilityBackend> backend_;
    ReachabilityFlags flags_;
};

} // namespace net
