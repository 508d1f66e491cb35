#pragma once

#include "app/remote/OVRemoteServices.h"
#include "frameworks/nearbykit/LTDeviceAdvertiserDelegate.h"
#include "frameworks/nearbykit/LTDeviceSessionDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

struct LTPacket;
class LTDevice;
class LTDeviceAdvertiser;
class LTDeviceSession;
class LTDeviceStore;
class OVMacPacketInterpreter;
class OVPlayerEventsListener;
class OVRemoteActionHandler;
class OVRemoteActionSender;

// The phone as a remote: advertises this computer as "_orvo3._tcp", asks the user about each phone that is not
// paired yet (one question at a time), and for each connected phone builds the request decoder, the action
// handler, the state sender and the player-events listener, then sends the full engine state before it shows the
// connected feedback. One session and one store of paired phones live as long as the service, so that forgetting a
// phone also forgets its pairing secret while the remote is off. Main thread only.
class OVRemoteService : public LTDeviceSessionDelegate,
                        public LTDeviceAdvertiserDelegate,
                        public std::enable_shared_from_this<OVRemoteService> {
public:
    static constexpr const char* kServiceType = "_orvo3._tcp";
    static constexpr const char* kSupportedVersion = "1.1";
    static constexpr int32_t kSessionType = 0;
    // User default: whether the remote service runs (a missing key counts as, and is stored as, true).
    static constexpr const char* kRemoteEnabledKey = "RemoteEnabled";
    // Feedback action types (EHotKeyAction).
    static constexpr int64_t kFeedbackRemoteConnected = 15;
    static constexpr int64_t kFeedbackRemoteDisconnected = 16;

    // The one instance of the process (the service locator's `remoteService`).
    static std::shared_ptr<OVRemoteService> shared();
    // A service of its own (tests, tools).
    static std::shared_ptr<OVRemoteService> make(OVRemoteServices services = {});
    // Installs the entries through which the effects, the volume analyser and the service finder reach the shared
    // service (start-up, main thread).
    static void installEnvironment();
    // Empties them again.
    static void removeEnvironment();

    explicit OVRemoteService(OVRemoteServices services);
    ~OVRemoteService() override;
    OVRemoteService(const OVRemoteService&) = delete;
    OVRemoteService& operator=(const OVRemoteService&) = delete;

    // Ends in advertising from any state (a running advertiser is torn down first).
    void startRemoteService();
    // Ends in stopped from any state; a connected phone is told first.
    void stopRemoteService();
    bool isRemoteServiceRunning() const;
    bool hasActiveRemoteConnection() const;
    // Queues a packet for the connected phone; dropped without one.
    void sendPacketToRemote(const LTPacket& packet);

    // The store of paired phones; made on first read and kept.
    const std::shared_ptr<LTDeviceStore>& deviceStore();
    // This computer's record; made on first read and kept.
    const std::shared_ptr<LTDevice>& currentDevice();
    // The session; made on first read and kept, sharing deviceStore().
    const std::shared_ptr<LTDeviceSession>& deviceSession();
    const std::shared_ptr<LTDeviceAdvertiser>& deviceAdvertiser() const { return deviceAdvertiser_; }
    const std::shared_ptr<OVPlayerEventsListener>& playerEventsListener() const { return playerEventsListener_; }
    const std::shared_ptr<OVMacPacketInterpreter>& packetInterpreter() const { return packetInterpreter_; }
    const std::shared_ptr<OVRemoteActionHandler>& actionHandler() const { return actionHandler_; }
    const std::shared_ptr<OVRemoteActionSender>& actionSender() const { return actionSender_; }
    // Whether the invitation question is open now.
    bool isInviteAlertShown() const { return inviteAlertShown_; }

    // LTDeviceSessionDelegate
    void didConnectDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didDisconnectDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didReceivePacket(const LTPacket& packet) override;
    // Sender thread.
    void didFinishedSendingDiconnectInfo() override;
    // LTDeviceAdvertiserDelegate
    void didRecieveInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& device) override;
    void didLoseInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& device) override;

private:
    void startLTMultipeer();
    void stopLTMultipeer();
    void ov_showInviteAlertForDevice(const std::shared_ptr<LTRemoteDevice>& device);
    // The phone's name followed by the "new device" mark. Only a phone that proved no pairing is asked about, so the
    // mark keeps a stranger from passing as a paired phone by taking its name.
    static std::string nameInQuestion(const LTDevice& device);

    // Stopping waits here, briefly, for the sender thread to report the goodbye written.
    struct DisconnectInfoWait;

    OVRemoteServices services_;
    const std::shared_ptr<DisconnectInfoWait> disconnectInfo_;
    std::shared_ptr<LTDeviceSession> deviceSession_;
    std::shared_ptr<LTDeviceStore> deviceStore_;
    std::shared_ptr<LTDevice> device_;
    std::shared_ptr<LTDeviceAdvertiser> deviceAdvertiser_;
    std::shared_ptr<OVPlayerEventsListener> playerEventsListener_;
    std::shared_ptr<OVMacPacketInterpreter> packetInterpreter_;
    std::shared_ptr<OVRemoteActionHandler> actionHandler_;
    std::shared_ptr<OVRemoteActionSender> actionSender_;
    bool inviteAlertShown_ = false;
    // The phone the open question is about.
    std::shared_ptr<LTRemoteDevice> invitingDevice_;
};
