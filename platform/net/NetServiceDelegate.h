#pragma once

#include "platform/net/DiscoveryError.h"

#include <string>

namespace net {

class NetService;

// What a NetService reports, on the main run loop. Every call is optional.
class NetServiceDelegate {
public:
    virtual ~NetServiceDelegate() = default;

    // The publication is registered; service.name() is the name actually registered, which can differ from the one
    // asked for when another service held it. Comes again if the name had to change later.
    virtual void netServiceDidPublish(NetService& /*service*/) {}
    virtual void netServiceDidNotPublish(NetService& /*service*/, DiscoveryError /*error*/) {}
    // A publication or resolve was stopped by stop(); arrives before stop() returns.
    virtual void netServiceDidStop(NetService& /*service*/) {}
    // hostName(), addresses() and port() are set.
    virtual void netServiceDidResolveAddress(NetService& /*service*/) {}
    virtual void netServiceDidNotResolve(NetService& /*service*/, DiscoveryError /*error*/) {}
};

} // namespace net
