#pragma once

#include "platform/net/DiscoveryBackend.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fnd {
class Timer;
}

namespace net {

class NetService;
class NetServiceBrowserDelegate;

// Searches a domain for services of one type. Used on the main thread; reports on the main run loop in the common
// modes. A service seen on several interfaces or over IPv4 and IPv6 is found once and removed when its last
// instance goes. Nothing is reported after stop() or destruction.
class NetServiceBrowser {
public:
    // Seconds a service known before a daemon restart has to be announced again before it counts as removed: the
    // daemon answers "all for now" before the other programs have registered their services again.
    static constexpr double kRestartGrace = 5.0;

    NetServiceBrowser();
    ~NetServiceBrowser();
    NetServiceBrowser(const NetServiceBrowser&) = delete;
    NetServiceBrowser& operator=(const NetServiceBrowser&) = delete;

    // Not owned; clear it (or stop the browser) before the delegate goes.
    void setDelegate(NetServiceBrowserDelegate* delegate) { delegate_ = delegate; }
    NetServiceBrowserDelegate* delegate() const { return delegate_; }
    // Accepted and ignored: there are no peer-to-peer links here.
    bool includesPeerToPeer() const { return includesPeerToPeer_; }
    void setIncludesPeerToPeer(bool value) { includesPeerToPeer_ = value; }

    // Starts a search for `type` (such as "_orvo3._tcp") in `domain` ("local"; empty means "local"): reports
    // netServiceBrowserWillSearch, then found and removed services; netServiceBrowserDidNotSearch for a malformed
    // type or domain, a search already running, or a failing back end.
    void searchForServices(const std::string& type, const std::string& domain);
    // Ends the search, reporting netServiceBrowserDidStopSearch before it returns when one ran.
    void stop();

private:
    struct Found {
        std::shared_ptr<NetService> service;
        std::set<std::pair<int, int>> instances; // (interface, protocol)
        bool confirmed = true;                   // seen again since the back end restarted
    };
    struct Report {
        enum class Kind { WillSearch, Found, Removed, NotSearch } kind;
        std::shared_ptr<NetService> service;
        DiscoveryError error = DiscoveryError::Unknown;
    };
    using Key = std::string; // the service's name; type and domain are the search's

    void added(const ServiceInstance& instance);
    void removed(const ServiceInstance& instance);
    void restarted();
    void allForNow();
    void sweepUnconfirmed();
    void failed(DiscoveryError error);
    void queue(Report report);
    void flush();

    NetServiceBrowserDelegate* delegate_ = nullptr;
    bool includesPeerToPeer_ = false;
    bool searching_ = false;
    bool restarting_ = false;
    std::string type_;
    std::string domain_;
    std::unique_ptr<DiscoveryBackend::Operation> operation_;
    std::map<Key, Found> found_;
    std::vector<Report> pending_;
    bool flushScheduled_ = false;
    std::shared_ptr<fnd::Timer> sweep_;
    std::shared_ptr<bool> alive_;
};

} // namespace net
