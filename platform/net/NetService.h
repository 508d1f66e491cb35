#pragma once

#include "platform/net/DiscoveryBackend.h"
#include "platform/net/DiscoveryError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

namespace net {

class InputStream;
class OutputStream;
class NetServiceDelegate;

// A DNS-SD service by domain, type and name: published on a port by this program, or found by a NetServiceBrowser
// and resolved to an address. Used on the main thread; it reports to its delegate on the main run loop, in the
// common modes. One activity (publish or resolve) at a time; nothing is reported after stop() or destruction.
class NetService {
public:
    struct PublishOptions {
        // Accepted and ignored: there are no peer-to-peer links here.
        bool includesPeerToPeer = false;
    };

    // A service to publish on `port`. An empty domain means "local".
    NetService(std::string domain, std::string type, std::string name, int port);
    // A service to resolve (as a browser makes them).
    NetService(std::string domain, std::string type, std::string name);
    ~NetService();
    NetService(const NetService&) = delete;
    NetService& operator=(const NetService&) = delete;

    const std::string& domain() const { return domain_; }
    const std::string& type() const { return type_; }
    // After a publication, the name actually registered.
    const std::string& name() const { return name_; }
    // The port to publish, or the resolved one; -1 while unknown.
    int port() const { return port_; }
    // Set by a resolve.
    const std::string& hostName() const { return hostName_; }
    const std::vector<std::string>& addresses() const { return addresses_; }

    // Not owned; clear it (or stop the service) before the delegate goes.
    void setDelegate(NetServiceDelegate* delegate) { delegate_ = delegate; }
    NetServiceDelegate* delegate() const { return delegate_; }
    bool includesPeerToPeer() const { return includesPeerToPeer_; }
    void setIncludesPeerToPeer(bool value) { includesPeerToPeer_ = value; }

    // Registers the service in its domain with its type and port, without a TXT record. The name is fitted to a
    // DNS-SD label first (ServiceName::fitted). Reports netServiceDidPublish or netServiceDidNotPublish.
    void publish(PublishOptions options);
    void publish() { publish(PublishOptions{}); }
    // Looks up host, IPv4 addresses and port; reports netServiceDidResolveAddress, or netServiceDidNotResolve with
    // DiscoveryError::TimedOut when `timeout` seconds of the run loop's clock pass first.
    void resolve(double timeout);
    // Withdraws a publication or ends a resolve, reporting netServiceDidStop before it returns when one ran.
    void stop();

    // A non-blocking TCP connection to the first resolved address and the port, as an unopened stream pair on one
    // descriptor (closed with the last of the two). False, with both left empty, when the service is not resolved or
    // no socket can be made.
    bool openStreams(std::shared_ptr<InputStream>& input, std::shared_ptr<OutputStream>& output);

private:
    enum class Activity { None, Publishing, Resolving };

    void reportLater(std::function<void(NetServiceDelegate&, NetService&)> report);
    void published(const std::string& registeredName);
    void failedToPublish(DiscoveryError error);
    void resolved(const ResolvedService& result);
    void failedToResolve(DiscoveryError error);
    void endActivity();

    std::string domain_;
    std::string type_;
    std::string name_;
    int port_ = -1;
    std::string hostName_;
    std::vector<std::string> addresses_;
    NetServiceDelegate* delegate_ = nullptr;
    bool includesPeerToPeer_ = false;
    bool hasPublished_ = false;

    Activity activity_ = Activity::None;
    std::unique_ptr<DiscoveryBackend::Operation> operation_;
    std::shared_ptr<fnd::Timer> timeout_;
    // Shared with reports waiting on the run loop; reset to drop them (stop, destruction).
    std::shared_ptr<bool> alive_;
};

} // namespace net
