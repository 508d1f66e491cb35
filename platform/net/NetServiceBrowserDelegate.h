#pragma once

#include "platform/net/DiscoveryError.h"

#include <memory>

namespace net {

class NetService;
class NetServiceBrowser;

// What a NetServiceBrowser reports, on the main run loop. Every call is optional. `moreComing` is true when another
// report of the same batch follows at once, so a list can be redrawn once per batch.
class NetServiceBrowserDelegate {
public:
    virtual ~NetServiceBrowserDelegate() = default;

    virtual void netServiceBrowserWillSearch(NetServiceBrowser& /*browser*/) {}
    // Arrives before stop() returns.
    virtual void netServiceBrowserDidStopSearch(NetServiceBrowser& /*browser*/) {}
    virtual void netServiceBrowserDidNotSearch(NetServiceBrowser& /*browser*/, DiscoveryError /*error*/) {}
    // Once per service, however many interfaces and protocols it is seen on.
    virtual void netServiceBrowserDidFindService(NetServiceBrowser& /*browser*/,
                                                 const std::shared_ptr<NetService>& /*service*/, bool /*moreComing*/) {}
    // When the last instance of a found service went; `service` is the object that was found.
    virtual void netServiceBrowserDidRemoveService(NetServiceBrowser& /*browser*/,
                                                   const std::shared_ptr<NetService>& /*service*/,
                                                   bool /*moreComing*/) {}
};

} // namespace net
