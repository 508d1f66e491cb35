#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace net {
class NetService;
}

// One program on the network, this one or a peer. Its peer ID is also its display name, and two records are the
// same device exactly when their display names are equal (version, bundle identifier and port play no part).
// Shared by reference between the store, the advertiser and the session; main thread only.
class LTDevice {
public:
    static std::shared_ptr<LTDevice> deviceWithDisplayName(const std::string& displayName, const std::string& version);
    // The suite plays no part in the record; kept so callers read as they did.
    static std::shared_ptr<LTDevice> deviceWithDisplayName(const std::string& displayName, const std::string& version,
                                                           const std::optional<std::string>& suiteName);

    LTDevice(std::string peerID, std::string version);
    virtual ~LTDevice() = default;

    const std::string& displayName() const { return peerID_; }
    // Same display name; a record of a subclass counts too.
    bool isEqual(const LTDevice& other) const { return displayName() == other.displayName(); }
    bool operator==(const LTDevice& other) const { return isEqual(other); }
    // "Device <peer ID>".
    virtual std::string description() const;

    // Never set: always false.
    bool isExpired() const { return false; }
    // The resolved service's port (browsing side); 0 until set.
    int32_t port() const { return port_; }
    void setPort(int32_t port) { port_ = port; }
    // The service this device published (advertising side) or that was resolved for it (browsing side).
    const std::shared_ptr<net::NetService>& netService() const { return netService_; }
    void setNetService(std::shared_ptr<net::NetService> service) { netService_ = std::move(service); }
    const std::string& version() const { return version_; }
    void setVersion(std::string version) { version_ = std::move(version); }
    const std::optional<std::string>& appBundleId() const { return appBundleId_; }
    void setAppBundleId(std::optional<std::string> bundleId) { appBundleId_ = std::move(bundleId); }
    const std::string& peerID() const { return peerID_; }
    void setPeerID(std::string peerID) { peerID_ = std::move(peerID); }

private:
    int32_t port_ = 0;
    std::shared_ptr<net::NetService> netService_;
    std::string version_;
    std::optional<std::string> appBundleId_;
    std::string peerID_;
};
