#pragma once

#include "frameworks/nearbykit/LTPacket.h"
#include "frameworks/nearbykit/LTPacketReciever.h"
#include "frameworks/nearbykit/LTPacketSender.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class NotificationCenter;
class Timer;
} // namespace fnd
namespace net {
class InputStream;
class OutputStream;
} // namespace net
namespace sec {
class SecretStore;
}

class LTDevice;
class LTDeviceSessionDelegate;
class LTDeviceStore;
class LTPairingSecret;
class LTRemoteDevice;

// One connection with a peer and the handshake around it. The advertising side (type 0) is handed connections the
// advertiser has accepted; the browsing side (type 1) invites an advertised device and waits for its answer. The
// session owns the connection's streams, its packet sender and receiver (each on its own thread), keeps the store
// of paired devices and the pairing secrets up to date, and reports to its delegate and the default notification
// centre:
//   "DeviceSessionDidConnectDevice"    object: the device; "DeviceSessionConnectedDevice" → its peer ID
//   "DeviceSessionDidDisconnectDevice" object: the device (advertising side) or the session (browsing side);
//                                      "DeviceSessionDisconnectedDevice" → the peer ID
//
// Only an accepted peer's application packets are delivered; the pairing messages (types 8 and 9) are handled here
// and never delivered. Everything public is called on the main thread; reports from the worker threads that change
// the session's state are carried to the main queue, and those of an earlier connection are dropped there.
class LTDeviceSession : public std::enable_shared_from_this<LTDeviceSession> {
    struct Key {};

public:
    static constexpr int32_t kAdvertisingSession = 0;
    static constexpr int32_t kBrowsingSession = 1;

    using ProgressBlock = LTPacketSender::ProgressBlock;

    // Types other than 0 and 1 give a session that never connects.
    static std::shared_ptr<LTDeviceSession> make(std::shared_ptr<LTDevice> device, int32_t sessionType);
    LTDeviceSession(Key, std::shared_ptr<LTDevice> device, int32_t sessionType);
    ~LTDeviceSession();
    LTDeviceSession(const LTDeviceSession&) = delete;
    LTDeviceSession& operator=(const LTDeviceSession&) = delete;

    void disconnect();
    // The peer exists and its state is connected.
    bool isConnected() const;
    // The peer's ID while connected.
    std::optional<std::string> connectedClientName() const;

    // Browsing side without streams yet: opens them to the device's resolved service first.
    void createPacketSenderForDevice(const std::shared_ptr<LTRemoteDevice>& device, bool shouldDropDelayedMessages,
                                     bool requiresNetworkMonitoring);
    void createPacketReceiverForPeer(const std::string& peerID);

    // Nothing happens without a sender.
    void sendPacket(const LTPacket& packet);
    void sendPacket(const LTPacket& packet, ProgressBlock progress);
    bool sendFileAtPath(const std::string& path, ProgressBlock progress = {});
    bool sendURLAsset(const std::string& path, ProgressBlock progress = {});
    // Advertising side: answers the connected device's invite. Accepting hands the phone a new pairing secret
    // unless it has just proved it holds one.
    void sendAcceptInfo(bool accepted);
    void setDownloadProgressBlock(LTPacketReciever::ProgressBlock progress);
    void setFileDownloadPath(std::string path);
    // Where files the peer names land (the user's Documents folder unless set), for this and later connections.
    void setDocumentsFolder(std::string folder);

    // Browsing side: opens the connection to the device's resolved service and sends the context information.
    // False when the streams could not be opened (or the session is not a browsing one).
    bool inviteDevice(const std::shared_ptr<LTRemoteDevice>& device, double timeOut);
    void sendContextInfo();
    // Queues type 7 "Disconnect".
    void sendDisconnectInfo();
    void setInputStream(std::shared_ptr<net::InputStream> input, std::shared_ptr<net::OutputStream> output);

    // "Session <address> for Device <peer ID>".
    std::string description() const;
    // Whether the network is reachable now.
    bool isReachableWiFi() const;

    bool isAutoConnected() const { return isAutoConnected_; }
    void setIsAutoConnected(bool value) { isAutoConnected_ = value; }
    bool isRecievedInviteAcceptInfo() const { return isRecievedInviteAcceptInfo_; }
    int32_t sessionType() const { return sessionType_; }
    const std::shared_ptr<LTDeviceStore>& deviceStore() const { return deviceStore_; }
    void setDeviceStore(std::shared_ptr<LTDeviceStore> store);
    std::shared_ptr<LTDeviceSessionDelegate> delegate() const;
    void setDelegate(std::weak_ptr<LTDeviceSessionDelegate> delegate);
    const std::shared_ptr<LTRemoteDevice>& recentlyInvitedDevice() const { return recentlyInvitedDevice_; }
    void setRecentlyInvitedDevice(std::shared_ptr<LTRemoteDevice> device) {
        recentlyInvitedDevice_ = std::move(device);
    }
    const std::shared_ptr<LTRemoteDevice>& connectedDevice() const { return connectedDevice_; }
    void setConnectedDevice(std::shared_ptr<LTRemoteDevice> device) { connectedDevice_ = std::move(device); }
    const std::shared_ptr<LTDevice>& device() const { return device_; }
    LTPacketSender* packetSender() const { return packetSender_.get(); }
    LTPacketReciever* packetReciever() const { return packetReciever_.get(); }
    const std::shared_ptr<net::InputStream>& inputStream() const { return inputStream_; }
    const std::shared_ptr<net::OutputStream>& outputStream() const { return outputStream_; }
    double inviteTimeOut() const { return inviteTimeOut_; }
    void setInviteTimeOut(double seconds) { inviteTimeOut_ = seconds; }
    // Where pairing secrets are kept (the process's secret store unless set).
    void setSecretStore(std::shared_ptr<sec::SecretStore> store);
    LTPairingSecret& pairingSecret() { return *pairingSecret_; }

    // The connection's reports, tagged with the connection they belong to.
    class Link;
    struct DelegateBox;

private:
    void start();

    std::shared_ptr<LTRemoteDevice> peerDevice() const;
    bool setUpBrowsingStreams(const std::shared_ptr<LTRemoteDevice>& device);
    void stopWorkers();
    void inviteTimerFired();
    void observeStore();

    // On the main queue, for the connection `generation` only.
    void packetArrived(uint64_t generation, LTPacket packet);
    void acceptInfoArrived(uint64_t generation, bool accepted);
    void disconnectInfoArrived(uint64_t generation);
    void streamEnded(uint64_t generation);
    void reachabilityChanged();

    void pairingSecretArrived(const fnd::Data& secret);
    void pairingChallengeArrived(const fnd::Data& challenge);

    bool isAutoConnected_ = false;
    bool isRecievedInviteAcceptInfo_ = false;
    const int32_t sessionType_;
    std::shared_ptr<LTDeviceStore> deviceStore_;
    std::shared_ptr<DelegateBox> delegateBox_;
    std::shared_ptr<LTRemoteDevice> recentlyInvitedDevice_;
    std::shared_ptr<LTRemoteDevice> connectedDevice_;
    std::shared_ptr<LTDevice> device_;
    std::unique_ptr<LTPacketSender> packetSender_;
    std::unique_ptr<LTPacketReciever> packetReciever_;
    std::shared_ptr<net::InputStream> inputStream_;
    std::shared_ptr<net::OutputStream> outputStream_;
    double inviteTimeOut_ = 0;
    std::optional<std::string> documentsFolder_;
    std::shared_ptr<fnd::Timer> inviteTimer_;
    std::unique_ptr<LTPairingSecret> pairingSecret_;
    // The reports of the current connection; replaced for each new one, so late reports of an earlier one are known.
    std::shared_ptr<Link> link_;
    uint64_t generation_ = 0;
    std::shared_ptr<void> reachabilityObservation_;
    std::shared_ptr<void> storeObservation_;
};
