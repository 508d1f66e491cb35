#pragma once

#include "frameworks/nearbykit/LTInviteBackoff.h"
#include "frameworks/nearbykit/LTSocketDelegate.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/net/NetServiceDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Error;
}
namespace net {
class NetService;
}
namespace sec {
class SecretStore;
}

class LTDevice;
class LTDeviceAdvertiserDelegate;
class LTDeviceSession;
class LTDeviceStore;
class LTPairingSecret;
class LTPendingInvite;
class LTRemoteDevice;
class LTSocket;

// The advertising side of a pairing: listens on a TCP port, publishes "<version>-sup-<peer ID>-<bundle part>" for a
// service type, and takes each phone that connects. A phone is refused when its context line is missing, malformed
// or too old, while invites are ignored, or while another phone is connected and invites are not accepted while
// connected; one that would be asked about is refused while its host waits out an earlier refusal
// (LTInviteBackoff). Otherwise the advertiser holds the connection itself, one at a time (others arriving meanwhile are
// refused), until it is accepted: at once when forced; at once when the phone is paired, auto-accept is on and it
// answers the pairing challenge with its secret within five seconds; else after the owner's acceptInvite. Only then
// is a connected phone dropped and the new connection handed to the session.
//
// Main thread only; the socket, the service and the reads run on the main run loop.
class LTDeviceAdvertiser : public LTSocketDelegate, public net::NetServiceDelegate {
public:
    static constexpr const char* kErrorDomain = "LTDeviceAdvertisorErrorDomain";
    static constexpr const char* kErrorMessageKey = "message";
    static constexpr int64_t kErrorBadArgument = 1001;
    static constexpr int64_t kErrorNameInUse = 1002;
    static constexpr int64_t kErrorCancelled = 1003;
    static constexpr int64_t kErrorUnknown = 1004;
    static constexpr int64_t kErrorSocket = 1005;

    // `serviceName` is the service type, such as "_orvo3._tcp".
    LTDeviceAdvertiser(std::shared_ptr<LTDevice> device, std::string serviceName,
                       std::shared_ptr<LTDeviceSession> deviceSession);
    ~LTDeviceAdvertiser() override;
    LTDeviceAdvertiser(const LTDeviceAdvertiser&) = delete;
    LTDeviceAdvertiser& operator=(const LTDeviceAdvertiser&) = delete;

    void startAdvertising();
    // Also lets go of a phone that is still waiting to be taken.
    void stopAdvertising();
    // Answers the phone that asked (didRecieveInviteFromDevice); nothing when none is waiting for an answer.
    void acceptInvite();
    // Also makes the phone's host wait before it may ask again.
    void rejectInvite();
    void ignoreInvites() { ignoreInvite_ = true; }
    void listenInvites() { ignoreInvite_ = false; }
    void forceAutoAccept() { forceAccept_ = true; }
    const std::shared_ptr<LTDevice>& advertisedDevice() const { return device_; }

    bool shouldAutoAccept() const { return shouldAutoAccept_; }
    void setShouldAutoAccept(bool value) { shouldAutoAccept_ = value; }
    bool shouldAcceptInviteWhileConnected() const { return shouldAcceptInviteWhileConnected_; }
    void setShouldAcceptInviteWhileConnected(bool value) { shouldAcceptInviteWhileConnected_ = value; }
    // Kept for callers; there are no peer-to-peer links here.
    bool shouldEnablePeerToPeer() const { return shouldEnablePeerToPeer_; }
    void setShouldEnablePeerToPeer(bool value) { shouldEnablePeerToPeer_ = value; }
    bool ignoreInvite() const { return ignoreInvite_; }
    bool forceAccept() const { return forceAccept_; }
    bool isPublished() const { return isPublished_; }
    bool isListeningForPeerDetails() const { return isListeningForPeerDetails_; }
    // A returning phone has been challenged and its answer's window is running.
    bool isWaitingForAnswer() const { return waitingForAnswer_; }
    void setDelegate(std::weak_ptr<LTDeviceAdvertiserDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<LTDeviceStore>& deviceStore() const { return deviceStore_; }
    // Forgetting a device here also forgets its pairing secret.
    void setDeviceStore(std::shared_ptr<LTDeviceStore> store);
    // The oldest peer version that is compatible; none accepts every version that begins with a digit.
    const std::optional<std::string>& supportedVersion() const { return supportedVersion_; }
    void setSupportedVersion(std::optional<std::string> version) { supportedVersion_ = std::move(version); }
    const std::string& serviceType() const { return serviceType_; }
    const std::shared_ptr<LTDeviceSession>& deviceSession() const { return deviceSession_; }
    const std::shared_ptr<net::NetService>& advertiser() const { return advertiser_; }
    LTSocket* socket() const { return socket_.get(); }
    // The port being listened on, 0 when not.
    std::uint16_t port() const;
    // Where pairing secrets are looked up (the process's secret store unless set).
    void setSecretStore(std::shared_ptr<sec::SecretStore> store);
    // The device that waits for the owner's answer or its pairing proof, if any.
    const std::shared_ptr<LTRemoteDevice>& pendingDevice() const { return pendingDevice_; }
    const LTInviteBackoff& inviteBackoff() const { return backoff_; }

    static fnd::Error lt_errorFromErrorCode(int64_t code);
    bool ov_isCompatiblePeer(const std::string& version) const;

    // LTSocketDelegate
    void socketDidAcceptNewSocket(LTSocket& socket, int fd) override;
    // net::NetServiceDelegate
    void netServiceDidPublish(net::NetService& service) override;
    void netServiceDidNotPublish(net::NetService& service, net::DiscoveryError error) override;
    void netServiceDidStop(net::NetService& service) override;

private:
    enum class Acceptance { Forced, Paired, Asked };

    void lt_startAdvertisingOnPort(std::uint16_t port);
    void contextInfoArrived(std::optional<std::string> line);
    void answerArrived(std::optional<fnd::Data> answer);
    void pendingLost();
    void ask();
    void accept(Acceptance how);
    void refuse(const std::shared_ptr<LTRemoteDevice>& device);
    // Ends the held connection and forgets it.
    void dropPending();
    std::shared_ptr<LTDeviceAdvertiserDelegate> delegate() const { return delegate_.lock(); }

    bool shouldAutoAccept_ = false;
    bool shouldAcceptInviteWhileConnected_ = false;
    bool shouldEnablePeerToPeer_ = false;
    bool ignoreInvite_ = false;
    bool forceAccept_ = false;
    bool isPublished_ = false;
    bool isListeningForPeerDetails_ = false;
    std::weak_ptr<LTDeviceAdvertiserDelegate> delegate_;
    std::shared_ptr<LTDeviceStore> deviceStore_;
    std::optional<std::string> supportedVersion_;
    std::shared_ptr<LTDevice> device_;
    // The device's peer ID before any publication appended the bundle part to it.
    std::string originalPeerID_;
    std::shared_ptr<net::NetService> advertiser_;
    std::string serviceType_;
    std::shared_ptr<LTDeviceSession> deviceSession_;
    std::unique_ptr<LTSocket> socket_;
    std::unique_ptr<LTPairingSecret> pairingSecret_;
    std::unique_ptr<LTPendingInvite> pending_;
    std::shared_ptr<LTRemoteDevice> pendingDevice_;
    // The pending phone's host (its IPv4 address), whose refusals make it wait.
    std::string pendingSource_;
    LTInviteBackoff backoff_;
    fnd::Data challenge_;
    bool waitingForAnswer_ = false;
    std::shared_ptr<void> storeObservation_;
};
