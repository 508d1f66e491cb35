#pragma once

#include "frameworks/nearbykit/LTDeviceBrowserDelegate.h"
#include "frameworks/nearbykit/LTDeviceSessionDelegate.h"
#include "frameworks/nearbykit/LTPacket.h"
#include "frameworks/nearbykit/testsupport/LTEventLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sec {
class SecretStore;
}

class LTDevice;
class LTDeviceBrowser;
class LTDeviceSession;
class LTDeviceStore;
class LTRemoteDevice;

// The phone's side for tests: a browsing session, a browser for one service type, a store of its own suite and a
// secret store in memory, as the companion application uses them. It writes down what they report ("found
// Studio-lumentide.Orvo3D", "accepted Studio-lumentide.Orvo3D", "declined …", "timed out …", "disconnected …",
// "packet 15 120", "file <path>").
class LTTestPhone : public LTDeviceSessionDelegate,
                    public LTDeviceBrowserDelegate,
                    public std::enable_shared_from_this<LTTestPhone> {
public:
    static std::shared_ptr<LTTestPhone> make(const std::string& peerID, const std::string& suiteName,
                                             const std::string& serviceType = "_orvo3._tcp",
                                             const std::string& version = "1.5");
    ~LTTestPhone() override;

    void startBrowsing();
    // The nearby device with this peer ID, once the browser has resolved it (run loop passes, bounded).
    std::shared_ptr<LTRemoteDevice> waitForDevice(const std::string& peerID);
    // Browses (if not yet), waits for the device and invites it.
    bool invite(const std::string& peerID);
    void send(int64_t type, const std::string& payload);

    LTDeviceSession& session() { return *session_; }
    LTDeviceBrowser& browser() { return *browser_; }
    LTDeviceStore& store() { return *store_; }
    const std::shared_ptr<LTDevice>& device() const { return device_; }
    const std::shared_ptr<sec::SecretStore>& secretStore() const { return secretStore_; }
    LTEventLog& events() { return events_; }
    std::vector<LTPacket> packets() const;
    bool isConnected() const;

    void didAcceptInviteForDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didDeclineInviteForDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didTimedOutInviteRequestForRemoteDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didDisconnectDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didReceivePacket(const LTPacket& packet) override;
    void didFinishedDownloadingFileAtPath(const std::string& path) override;
    void didFinishedSendingFile() override;
    void didDiscoverDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didLoseDevice(const std::shared_ptr<LTRemoteDevice>& device) override;

private:
    std::shared_ptr<LTDevice> device_;
    std::shared_ptr<LTDeviceSession> session_;
    std::unique_ptr<LTDeviceBrowser> browser_;
    std::shared_ptr<LTDeviceStore> store_;
    std::shared_ptr<sec::SecretStore> secretStore_;
    LTEventLog events_;
    mutable std::mutex packetsMutex_;
    std::vector<LTPacket> packets_;
    bool browsing_ = false;
};
