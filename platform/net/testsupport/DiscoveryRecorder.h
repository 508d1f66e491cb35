#pragma once

#include "platform/net/NetServiceBrowserDelegate.h"
#include "platform/net/NetServiceDelegate.h"

#include <memory>
#include <string>
#include <vector>

namespace net::test {

// A delegate of services and browsers that writes each report down as a line ("published Studio #2",
// "found Studio more", "not resolved -72007"), for tests to compare with what they expect.
class DiscoveryRecorder : public NetServiceDelegate, public NetServiceBrowserDelegate {
public:
    void netServiceDidPublish(NetService& service) override;
    void netServiceDidNotPublish(NetService& service, DiscoveryError error) override;
    void netServiceDidStop(NetService& service) override;
    void netServiceDidResolveAddress(NetService& service) override;
    void netServiceDidNotResolve(NetService& service, DiscoveryError error) override;

    void netServiceBrowserWillSearch(NetServiceBrowser& browser) override;
    void netServiceBrowserDidStopSearch(NetServiceBrowser& browser) override;
    void netServiceBrowserDidNotSearch(NetServiceBrowser& browser, DiscoveryError error) override;
    void netServiceBrowserDidFindService(NetServiceBrowser& browser, const std::shared_ptr<NetService>& service,
                                         bool moreComing) override;
    void netServiceBrowserDidRemoveService(NetServiceBrowser& browser, const std::shared_ptr<NetService>& service,
                                           bool moreComing) override;

    // The lines so far, and clears them.
    std::vector<std::string> take();
    const std::vector<std::string>& lines() const { return lines_; }
    // Services in the order they were found (removed ones stay).
    const std::vector<std::shared_ptr<NetService>>& found() const { return found_; }
    const std::vector<std::shared_ptr<NetService>>& removed() const { return removed_; }

private:
    std::vector<std::string> lines_;
    std::vector<std::shared_ptr<NetService>> found_;
    std::vector<std::shared_ptr<NetService>> removed_;
};

} // namespace net::test
