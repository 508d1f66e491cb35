#pragma once

#include "platform/net/NetServiceBrowserDelegate.h"
#include "platform/net/NetServiceDelegate.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Error;
class Timer;
} // namespace fnd
namespace net {
class NetService;
class NetServiceBrowser;
} // namespace net

class LTDevice;
class LTDeviceBrowserDelegate;
class LTDeviceSession;
class LTDeviceStore;
class LTRemoteDevice;

// The browsing side of a pairing (the phone's): searches for advertised devices of one or more service types,
// resolves each into an LTRemoteDevice read from its service name, keeps the nearby list, judges compatibility and
// invites through a browsing-side session, on request or, with shouldAutoInvite, by itself when a browse window
// (2.0 s after the last search start or resolved service) ends. The main program does not browse.
//
// Main thread only. The delegate is held weakly.
class LTDeviceBrowser : public net::NetServiceBrowserDelegate, public net::NetServiceDelegate {
public:
    static constexpr const char* kErrorDomain = "LTDeviceBrowserErrorDomain";
    static constexpr const char* kErrorMessageKey = "message";
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();
    static constexpr double kBrowseWindow = 2.0;
    static constexpr double kAutoInviteDelay = 0.2;
    static constexpr double kResolveTimeout = 5.0;
    // inviteDevice's answers.
    static constexpr uint64_t kInviteStarted = 1;
    static constexpr uint64_t kInviteIncompatible = 2;

    LTDeviceBrowser(std::shared_ptr<LTDevice> device, std::vector<std::string> serviceNames,
                    std::shared_ptr<LTDeviceSession> deviceSession);
    ~LTDeviceBrowser() override;
    LTDeviceBrowser(const LTDeviceBrowser&) = delete;
    LTDeviceBrowser& operator=(const LTDeviceBrowser&) = delete;

    void startBrowsing();
    // Final: browsing again takes a new browser.
    void stopBrowsing();
    const std::vector<std::shared_ptr<LTRemoteDevice>>& nearbyDevices() const { return nearbyDeviceList_; }
    bool hasNearbyDevices() const { return !nearbyDeviceList_.empty(); }
    int64_t indexForDevice(const LTDevice& device) const;
    bool isCompatiblePeer(const LTRemoteDevice& device) const;
    bool isOrvo3DAdvertiser(const LTDevice& device) const;
    // kInviteStarted when the invite went out or the device is already pending or connected, kInviteIncompatible
    // (and the device's state set to idle) when it is refused.
    uint64_t inviteDevice(const std::shared_ptr<LTRemoteDevice>& device, double timeOut);
    void cancelInvite();
    void autoInviteDevice(std::string peerID) { autoInviteDevice_ = std::move(peerID); }
    void startForceAutoInvite();

    bool shouldAutoInvite() const { return shouldAutoInvite_; }
    void setShouldAutoInvite(bool value) { shouldAutoInvite_ = value; }
    bool shouldEnablePeerToPeer() const { return shouldEnablePeerToPeer_; }
    void setShouldEnablePeerToPeer(bool value) { shouldEnablePeerToPeer_ = value; }
    bool isdiscoveredOnce() const { return isdiscoveredOnce_; }
    void setDelegate(std::weak_ptr<LTDeviceBrowserDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<LTDeviceStore>& deviceStore() const { return deviceStore_; }
    void setDeviceStore(std::shared_ptr<LTDeviceStore> store) { deviceStore_ = std::move(store); }
    const std::string& supportedVersion() const { return supportedVersion_; }
    void setSupportedVersion(std::string version) { supportedVersion_ = std::move(version); }
    const std::shared_ptr<LTDeviceSession>& deviceSession() const { return deviceSession_; }
    const std::shared_ptr<LTDevice>& device() const { return device_; }
    const std::string& serviceType() const { return serviceType_; }
    void setServiceType(std::string type) { serviceType_ = std::move(type); }
    double inviteTimeOut() const { return inviteTimeOut_; }
    void setInviteTimeOut(double seconds) { inviteTimeOut_ = seconds; }
    const std::vector<std::string>& serviceTypes() const { return serviceTypes_; }

    static fnd::Error lt_errorFromErrorCode(int64_t code);

    // net::NetServiceBrowserDelegate
    void netServiceBrowserWillSearch(net::NetServiceBrowser& browser) override;
    void netServiceBrowserDidNotSearch(net::NetServiceBrowser& browser, net::DiscoveryError error) override;
    void netServiceBrowserDidFindService(net::NetServiceBrowser& browser,
                                         const std::shared_ptr<net::NetService>& service, bool moreComing) override;
    void netServiceBrowserDidRemoveService(net::NetServiceBrowser& browser,
                                           const std::shared_ptr<net::NetService>& service, bool moreComing) override;
    // net::NetServiceDelegate
    void netServiceDidResolveAddress(net::NetService& service) override;
    void netServiceDidNotResolve(net::NetService& service, net::DiscoveryError error) override;

private:
    void lt_scheduleBrowseTimer();
    void lt_cancelBrowseTimer();
    void lt_browseTimerFired();
    void lt_inviteConnectedDevice();
    void lt_inviteDevice(const std::shared_ptr<LTRemoteDevice>& device);
    void cancelDelayedAutoInvite();
    void removeNearby(const LTDevice& device);
    std::shared_ptr<LTDeviceBrowserDelegate> delegate() const { return delegate_.lock(); }

    bool shouldAutoInvite_ = false;
    bool shouldEnablePeerToPeer_ = false;
    bool isdiscoveredOnce_ = false;
    std::weak_ptr<LTDeviceBrowserDelegate> delegate_;
    std::shared_ptr<LTDeviceStore> deviceStore_;
    std::string supportedVersion_;
    std::shared_ptr<LTDeviceSession> deviceSession_;
    std::shared_ptr<LTDevice> device_;
    std::string serviceType_;
    std::vector<std::shared_ptr<LTRemoteDevice>> nearbyDeviceList_;
    std::shared_ptr<fnd::Timer> browseTimer_;
    std::optional<std::string> autoInviteDevice_;
    std::vector<std::shared_ptr<net::NetService>> netServices_;
    std::vector<std::unique_ptr<net::NetServiceBrowser>> browsers_;
    double inviteTimeOut_;
    std::vector<std::string> serviceTypes_;
    std::optional<uint64_t> delayedAutoInvite_;
};
