#pragma once

#include "platform/net/DiscoveryError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {

// One sighting of a service: the same service seen on another interface or over another protocol is another
// instance with the same name, type and domain.
struct ServiceInstance {
    int interfaceIndex = 0;
    // 4 or 6: the protocol the announcement came over.
    int protocol = 4;
    std::string name;
    std::string type;
    std::string domain;
};

// Where a resolved service can be reached.
struct ResolvedService {
    std::string hostName;
    // Dotted IPv4 addresses.
    std::vector<std::string> addresses;
    uint16_t port = 0;
};

// What NetService and NetServiceBrowser publish, browse and resolve with: the Avahi daemon for the program, an
// in-process registry for tests. One back end serves the whole process, on the main run loop: handlers run there,
// never inside the call that started their operation, and never after the operation's handle is gone.
class DiscoveryBackend {
public:
    // A running publication, search or resolution; destroying it withdraws it.
    class Operation {
    public:
        virtual ~Operation() = default;
    };

    struct PublishHandlers {
        // The name actually registered; comes again when the back end had to register another one (a collision
        // after the daemon came back), and not when a registration returned under the same name.
        std::function<void(const std::string& registeredName)> published;
        // Final: the publication is over.
        std::function<void(DiscoveryError)> failed;
    };
    struct BrowseHandlers {
        std::function<void(const ServiceInstance&)> added;
        std::function<void(const ServiceInstance&)> removed;
        // The back end reported what it knows for now (after a start or a restart).
        std::function<void()> allForNow;
        // The daemon came back: instances reported before may be gone; those still there are added again, then
        // allForNow follows.
        std::function<void()> restarted;
        // Final: the search is over.
        std::function<void(DiscoveryError)> failed;
    };
    struct ResolveHandlers {
        // Final.
        std::function<void(const ResolvedService&)> resolved;
        // Final.
        std::function<void(DiscoveryError)> failed;
    };

    virtual ~DiscoveryBackend() = default;

    virtual std::unique_ptr<Operation> publish(const std::string& name, const std::string& type,
                                               const std::string& domain, uint16_t port, PublishHandlers handlers) = 0;
    virtual std::unique_ptr<Operation> browse(const std::string& type, const std::string& domain,
                                              BrowseHandlers handlers) = 0;
    // Resolves to an IPv4 address; keeps trying until its handle goes (the caller owns the time-out).
    virtual std::unique_ptr<Operation> resolve(const std::string& name, const std::string& type,
                                               const std::string& domain, ResolveHandlers handlers) = 0;

    // The process's back end: made at the first call (the Avahi one) unless a test set one.
    static std::shared_ptr<DiscoveryBackend> shared();
    // Puts `backend` in place for publications, searches and resolutions started from now on; returns the previous
    // one (maybe none).
    static std::shared_ptr<DiscoveryBackend> setShared(std::shared_ptr<DiscoveryBackend> backend);
};

} // namespace net
