#pragma once

#include "platform/net/ReachabilityBackend.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace net {

// Reachability from the kernel's routing table: reachable while an IPv4 or IPv6 default route exists. A thread
// listens to route, address and link events on a netlink socket and reports each batch.
class NetlinkReachabilityBackend : public ReachabilityBackend {
public:
    NetlinkReachabilityBackend() = default;
    ~NetlinkReachabilityBackend() override;

    ReachabilityFlags current() override;
    void start(std::function<void()> changed) override;
    void stop() override;

private:
    std::mutex mutex_;
    std::thread thread_;
    int wakeFd_ = -1;
};

} // namespace net
