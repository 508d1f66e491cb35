#pragma once

#include "frameworks/nearbykit/LTDeviceAdvertiserDelegate.h"
#include "frameworks/nearbykit/LTDeviceSessionDelegate.h"
#include "frameworks/nearbykit/LTPacket.h"
#include "frameworks/nearbykit/testsupport/LTEventLog.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sec {
class SecretStore;
}

class LTDevice;
class LTDeviceAdvertiser;
class LTDeviceSession;
class LTDeviceStore;

// The advertising side as the program sets it up: a device, an advertising session, a store of its own suite, an
// advertiser with auto-accept and accept-while-connected, and a secret store in memory; it writes down what its
// advertiser and session report ("invite My-Phone", "auto My-Phone", "connected My-Phone", "packet 20 3000"…).
// An invite is answered by the test (accept(), reject()) unless `answerInvites` says otherwise.
class LTTestComputer : public LTDeviceAdvertiserDelegate,
                       public LTDeviceSessionDelegate,
                       public std::enable_shared_from_this<LTTestComputer> {
public:
    static constexpr const char* kServiceType = "_orvo3._tcp";

    // peer ID "Studio", version "3.2.1", bundle identifier "com.lumentide.Orvo3D".
    static std::shared_ptr<LTTestComputer> make(const std::string& peerID = "Studio",
                                                const std::string& suiteName = "test.computer");
    ~LTTestComputer() override;

    // Publishes and waits for the publication (run loop passes only).
    bool start();
    void stop();
    void accept();
    void reject();

    LTDeviceAdvertiser& advertiser() { return *advertiser_; }
    LTDeviceSession& session() { return *session_; }
    LTDeviceStore& store() { return *store_; }
    const std::shared_ptr<LTDevice>& device() const { return device_; }
    const std::shared_ptr<sec::SecretStore>& secretStore() const { return secretStore_; }
    LTEventLog& events() { return events_; }
    std::vector<LTPacket> packets() const;
    // The computer's peer ID after publishing ("Studio-lumentide.Orvo3D").
    std::string publishedPeerID() const;

    void didFailAdvertisingWithError(const fnd::Error& error) override;
    void didSucceededAdvertisingDevice(const std::shared_ptr<LTDevice>& device) override;
    void didIntitiateAutoConnectWithDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void forcedInviteAcceptOnDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didRecieveInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didRecieveInviteFromIncompatibleDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didLoseInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didConnectDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didDisconnectDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didReceivePacket(const LTPacket& packet) override;
    void didFinishedDownloadingFileAtPath(const std::string& path) override;
    void didFinishedSendingFile() override;

private:
    std::shared_ptr<LTDevice> device_;
    std::shared_ptr<LTDeviceSession> session_;
    std::shared_ptr<LTDeviceStore> store_;
    std::shared_ptr<sec::SecretStore> secretStore_;
    std::unique_ptr<LTDeviceAdvertiser> advertiser_;
    LTEventLog events_;
    mutable std::mutex packetsMutex_;
    std::vector<LTPacket> packets_;
    bool published_ = false;
};
