/*
 * Announces this device on the local network and decides which phone may take over the session.
 * Starting opens a listening socket and then publishes a service with its port. An accepted
 * connection becomes the single pending invite: its context line is read, checked, and then
 * refused, accepted at once, challenged for a pairing proof, or put to the owner through the
 * delegate. Acceptance moves the descriptor from the invite to the session. The pending fields
 * belong together and are cleared together by dropPending, so whatever is still needed must be
 * copied out first.
 */
#include "frameworks/nearbykit/LTDeviceAdvertiser.h"

#include "frameworks/nearbykit/LTDeviceAdvertiserDelegate.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTPairingSecret.h"
#include "frameworks/nearbykit/LTPendingInvite.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/LTServiceName.h"
#include "frameworks/nearbykit/LTSocket.h"
#include "frameworks/nearbykit/LTVersionComparison.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/net/NetService.h"
#include "platform/net/StreamPair.h"

#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr const char* kDomain = "local";
constexpr const char* kLogComponent = "NearbyKit";

// These English texts are also the keys passed to localizedString.
constexpr const char* kBadArgumentMessage = "A required argument was not provided or was not valid";
constexpr const char* kNameInUseMessage = "An attempt was made to use a name that is already in use";
constexpr const char* kCancelledMessage = "The service was cancelled";
constexpr const char* kSocketMessage = "Some errors occured during socket creation";
constexpr const char* kUnknownMessage = "An unknown error occurred";

// The connected peer's IPv4 address as text; empty when the socket cannot tell.
std::string peerAddress(int fd) {
    // Only IPv4 is handled: a peer of another family fails the sin_family test and gives an empty
    // string.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    char text[INET_ADDRSTRLEN] = {};
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
        !::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) {
        return {};
    }
    return text;
}

// One clock serves the refusals, the checks and the remaining wait, so their times can be
// compared. Seconds.
double now() {
    return fnd::Clock::current()->now();
}

} // namespace

LTDeviceAdvertiser::LTDeviceAdvertiser(std::shared_ptr<LTDevice> device, std::string serviceName,
                                       std::shared_ptr<LTDeviceSession> deviceSession)
    : device_(std::move(device)), serviceType_(std::move(serviceName)), deviceSession_(std::move(deviceSession)),
      pairingSecret_(std::make_unique<LTPairingSecret>()) {
    // Kept apart because netServiceDidPublish later overwrites the device's peer ID with the one
    // parsed from the published name.
    originalPeerID_ = LTServiceName::originalPeerID(device_->peerID(), device_->appBundleId());
}

LTDeviceAdvertiser::~LTDeviceAdvertiser() {
    // The observer captures this, so it is removed before the rest is torn down.
    storeObservation_.reset();
    stopAdvertising();
}

// Replaces the whole pairing object. The store observer reaches it through the member, so later
// removals go to the new one.
void LTDeviceAdvertiser::setSecretStore(std::shared_ptr<sec::SecretStore> store) {
    pairingSecret_ = std::make_unique<LTPairingSecret>(std::move(store));
}

// Passing null only detaches. The old observation is reset first, so a former store's removals no
// longer delete secrets here.
void LTDeviceAdvertiser::setDeviceStore(std::shared_ptr<LTDeviceStore> store) {
    deviceStore_ = std::move(store);
    storeObservation_.reset();
    if (!deviceStore_) {
        return;
    }
    storeObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kDeviceStoreDidRemoveDevice, deviceStore_.get(), nullptr,
        [this](const fnd::NotificationCenter::Notification& notification) {
            // Forgetting a device also forgets its secret, so when that phone returns it fails the
            // automatic path and its user is asked again.
            if (const std::string* peerID = notification.userInfo[kDeviceStoreRemovedDevice].asString()) {
                pairingSecret_->removeSecretFor(*peerID);
            }
        });
}

std::uint16_t LTDeviceAdvertiser::port() const {
    return socket_ ? socket_->port() : 0;
}

// isPublished_ turns true only when the service reports success, so the name-in-use error is for a
// start after that point.
void LTDeviceAdvertiser::startAdvertising() {
    if (isPublished_) {
        if (auto d = delegate()) {
            d->didFailAdvertisingWithError(lt_errorFromErrorCode(kErrorNameInUse));
        }
        return;
    }
    lt_startAdvertisingOnPort(0);
}

// Reuses a socket that is already listening and a service that already exists. The port announced
// is read back from the socket, not taken from the argument, which is 0 when called from
// startAdvertising.
void LTDeviceAdvertiser::lt_startAdvertisingOnPort(std::uint16_t port) {
    if (!socket_) {
        socket_ = std::make_unique<LTSocket>();
        socket_->setDelegate(this);
    }
    if (!socket_->isListening() && !socket_->acceptOnPort(port)) {
        // The failed socket is released before the delegate hears of it, so a new start, even from
        // within that callback, begins with a fresh one.
        socket_->setDelegate(nullptr);
        socket_.reset();
        if (auto d = delegate()) {
            d->didFailAdvertisingWithError(lt_errorFromErrorCode(kErrorSocket));
        }
        return;
    }
    if (!advertiser_) {
        // Built from the device's own peer ID, so a device published before never carries the bundle part twice.
        const std::string name =
            LTServiceName::advertisedName(device_->version(), originalPeerID_, device_->appBundleId());
        advertiser_ = std::make_shared<net::NetService>(kDomain, serviceType_, name, socket_->port());
    }
    advertiser_->setDelegate(this);
    advertiser_->setIncludesPeerToPeer(shouldEnablePeerToPeer_);
    advertiser_->publish();
}

void LTDeviceAdvertiser::stopAdvertising() {
    // A phone still waiting to be taken is let go with the socket: nobody is there to answer it any more.
    dropPending();
    if (advertiser_) {
        // This copy keeps the service alive through stop(). advertiser_ is still set at that
        // moment, so a stop report delivered during the call passes the identity check in
        // netServiceDidStop.
        const auto service = advertiser_;
        service->stop();
        service->setDelegate(nullptr);
        advertiser_.reset();
    }
    if (socket_) {
        socket_->closeSocket();
        socket_->setDelegate(nullptr);
        socket_.reset();
    }
}

void LTDeviceAdvertiser::netServiceDidPublish(net::NetService& service) {
    // Reports from a service that has since been released or replaced are ignored; the other two
    // callbacks do the same.
    if (&service != advertiser_.get()) {
        return;
    }
    isPublished_ = true;
    device_->setNetService(advertiser_);
    // Parsed from the name the service actually carries, not from the one that was asked for.
    device_->setPeerID(LTServiceName::peerIDFromPublishedName(service.name()));
    if (auto d = delegate()) {
        d->didSucceededAdvertisingDevice(device_);
    }
}

void LTDeviceAdvertiser::netServiceDidNotPublish(net::NetService& service, net::DiscoveryError error) {
    if (&service != advertiser_.get()) {
        return;
    }
    isPublished_ = false;
    // Everything is taken down before the delegate is told, so it can start again from its
    // callback.
    stopAdvertising();
    if (auto d = delegate()) {
        d->didFailAdvertisingWithError(lt_errorFromErrorCode(net::code(error)));
    }
}

void LTDeviceAdvertiser::netServiceDidStop(net::NetService& service) {
    if (&service != advertiser_.get()) {
        return;
    }
    isPublished_ = false;
    if (auto d = delegate()) {
        d->didStopAdvertising();
    }
}

// Accepts both the network layer's codes and this kit's own, because callers pass either:
// startAdvertising gives a kit code, netServiceDidNotPublish a network one. A code that matches
// neither becomes the unknown error.
fnd::Error LTDeviceAdvertiser::lt_errorFromErrorCode(int64_t code) {
    int64_t mapped = kErrorUnknown;
    const char* message = kUnknownMessage;
    if (code == net::code(net::DiscoveryError::BadArgument) || code == kErrorBadArgument) {
        mapped = kErrorBadArgument;
        message = kBadArgumentMessage;
    } else if (code == net::code(net::DiscoveryError::Collision) || code == kErrorNameInUse) {
        mapped = kErrorNameInUse;
        message = kNameInUseMessage;
    } else if (code == net::code(net::DiscoveryError::Cancelled) || code == kErrorCancelled) {
        mapped = kErrorCancelled;
        message = kCancelledMessage;
    } else if (code == kErrorSocket) {
        mapped = kErrorSocket;
        message = kSocketMessage;
    }
    return fnd::Error(kErrorDomain, mapped,
                      fnd::Value{{kErrorMessageKey, fnd::Bundle::main()->localizedString(message)}});
}

// supportedVersion_ is a minimum: an equal or newer peer passes, and with none set every version
// does.
bool LTDeviceAdvertiser::ov_isCompatiblePeer(const std::string& version) const {
    if (!supportedVersion_) {
        return true;
    }
    return LTVersionComparison::compare(version, *supportedVersion_) != LTVersionOrder::Older;
}

void LTDeviceAdvertiser::socketDidAcceptNewSocket(LTSocket& /*socket*/, int fd) {
    if (pending_) {
        // One phone at a time: the owner answers one question before the next phone may ask.
        LTSocket::closeSocketWithDescriptor(fd);
        // Nothing has been read from this connection, so the device reported has an empty name and
        // version. The invite already pending is left untouched.
        auto device = std::make_shared<LTRemoteDevice>(std::string(), std::string());
        device->setDeviceState(LTRemoteDevice::State::Refused);
        if (auto d = delegate()) {
            d->didRecieveInviteFromIncompatibleDevice(device);
        }
        return;
    }
    isListeningForPeerDetails_ = true;
    pendingSource_ = peerAddress(fd);
    LTPendingInvite::Handlers handlers;
    handlers.contextInfo = [this](std::optional<std::string> line) { contextInfoArrived(std::move(line)); };
    handlers.answer = [this](std::optional<fnd::Data> answer) { answerArrived(std::move(answer)); };
    handlers.lost = [this] { pendingLost(); };
    // Stored before start(), because the handlers use pending_ and must find it set.
    pending_ = std::make_unique<LTPendingInvite>(fd, std::move(handlers));
    pending_->start();
}

void LTDeviceAdvertiser::contextInfoArrived(std::optional<std::string> line) {
    isListeningForPeerDetails_ = false;
    // A missing line is parsed as an empty one so that a device can still be built for the report;
    // the test on line below then refuses it.
    const LTServiceName::Context context = LTServiceName::parseContext(line.value_or(std::string()));
    auto device = std::make_shared<LTRemoteDevice>(context.peerID, context.version);
    device->setSocketHandle(pending_->descriptor());
    device->setIpAddress(pendingSource_);

    // The version must also have a positive integer value, which matters when no minimum is set
    // and ov_isCompatiblePeer accepts everything.
    const bool compatible = line && LTVersionComparison::integerValue(context.version) > 0 &&
                            ov_isCompatiblePeer(context.version) && !context.peerID.empty();
    const bool connected = deviceSession_->isConnected();
    const bool sameAsConnected = connected && deviceSession_->connectedDevice()->peerID() == context.peerID;
    // While "A" is connected and takeovers are off, an invite from "B" is ignored, but "A" itself
    // may come back. ignoreInvite_ overrides both, and also forceAccept_, which is looked at only
    // later.
    const bool ignored = ignoreInvite_ || (connected && !shouldAcceptInviteWhileConnected_ && !sameAsConnected);
    if (!compatible || ignored) {
        dropPending();
        refuse(device);
        return;
    }
    // Set before any of the paths below, since accept, answerArrived and ask all read it.
    pendingDevice_ = device;
    if (forceAccept_) {
        accept(Acceptance::Forced);
        return;
    }
    // The automatic path needs the setting, a remembered device and a stored secret. If one is
    // missing, or the challenge cannot be sent, the user is asked instead.
    if (shouldAutoAccept_ && deviceStore_ && deviceStore_->containsDevice(*device) &&
        pairingSecret_->secretFor(device->peerID())) {
        // Kept in a member because the answer is verified later against these same bytes.
        challenge_ = LTPairingSecret::makeChallenge();
        if (pending_->sendChallenge(challenge_)) {
            waitingForAnswer_ = true;
            return;
        }
    }
    ask();
}

void LTDeviceAdvertiser::answerArrived(std::optional<fnd::Data> answer) {
    // Drops an answer nobody is waiting for, for example a second one after the question has gone
    // to the user.
    if (!waitingForAnswer_ || !pendingDevice_) {
        return;
    }
    waitingForAnswer_ = false;
    if (answer && pairingSecret_->verify(pendingDevice_->peerID(), challenge_, *answer)) {
        accept(Acceptance::Paired);
        return;
    }
    // No proof: the phone may carry a paired phone's name only. Its user decides, as for any new phone.
    ask();
}

void LTDeviceAdvertiser::ask() {
    const auto device = pendingDevice_;
    // Refusals are counted by address, not by peer ID, so a host that returns under another name
    // still has to wait.
    if (!backoff_.mayAsk(pendingSource_, now())) {
        // Rounded up, so 0.3 s left is logged as 1 s and not as 0.
        const int waitLeft = static_cast<int>(std::ceil(backoff_.waitLeft(pendingSource_, now())));
        fnd::Log::info(kLogComponent, "A phone at " + pendingSource_ +
                                          " was turned away without a question: its host was refused before and may "
                                          "ask again in " +
                                          std::to_string(waitLeft) + " s");
        // The rejection goes out through pending_, so it must precede dropPending.
        pending_->sendRejection();
        dropPending();
        refuse(device);
        return;
    }
    // This state marks that the owner has been asked; acceptInvite, rejectInvite and pendingLost
    // test it. It is set before the callback so that the delegate may answer from within it.
    device->setDeviceState(LTRemoteDevice::State::InvitePending);
    if (auto d = delegate()) {
        d->didRecieveInviteFromDevice(device);
    }
}

void LTDeviceAdvertiser::pendingLost() {
    const auto device = pendingDevice_;
    // Read before the state changes to Refused below. Only an owner who was asked is told of the
    // loss; a phone that goes earlier disappears without a callback.
    const bool asked = device && device->deviceState() == LTRemoteDevice::State::InvitePending;
    dropPending();
    if (device) {
        device->setDeviceState(LTRemoteDevice::State::Refused);
    }
    if (asked) {
        if (auto d = delegate()) {
            d->didLoseInviteFromDevice(device);
        }
    }
}

// Does nothing unless a question is open, so a late or repeated call is harmless to a session
// already running. Forced and paired phones reach accept directly.
void LTDeviceAdvertiser::acceptInvite() {
    if (pending_ && pendingDevice_ && pendingDevice_->deviceState() == LTRemoteDevice::State::InvitePending) {
        accept(Acceptance::Asked);
    }
}

void LTDeviceAdvertiser::rejectInvite() {
    if (!pending_ || !pendingDevice_ || pendingDevice_->deviceState() != LTRemoteDevice::State::InvitePending) {
        return;
    }
    // Holds the device past dropPending, which releases the member.
    const auto device = pendingDevice_;
    // Must come before dropPending, which clears the address the refusal is recorded under.
    backoff_.refused(pendingSource_, now());
    pending_->sendRejection();
    dropPending();
    device->setDeviceState(LTRemoteDevice::State::Refused);
}

// Moves the pending connection into the session. The caller must have made sure that both pending_
// and pendingDevice_ are set.
void LTDeviceAdvertiser::accept(Acceptance how) {
    const auto device = pendingDevice_;
    // Only the user's own yes clears the refusals recorded for the address; forced and paired
    // acceptance leave them in place.
    if (how == Acceptance::Asked) {
        backoff_.accepted(pendingSource_);
    }
    // Taken out before dropPending destroys the invite, because the session goes on using this
    // descriptor.
    const int fd = pending_->takeDescriptor();
    dropPending();
    // The connected phone gives way only now that the newcomer is in.
    if (deviceSession_->isConnected() || deviceSession_->connectedDevice()) {
        deviceSession_->disconnect();
    }
    // Small packets (a slider's value) go out at once instead of waiting for the peer's delayed acknowledgement.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    net::StreamPair pair = net::makePair(fd);
    device->setSocketHandle(fd);
    deviceSession_->setConnectedDevice(device);
    deviceSession_->setIsAutoConnected(how == Acceptance::Paired);
    deviceSession_->setInputStream(pair.input, pair.output);
    deviceSession_->createPacketReceiverForPeer(device->peerID());
    deviceSession_->createPacketSenderForDevice(device, false, true);
    // Sent last, once the session has its device, streams, receiver and sender.
    deviceSession_->sendAcceptInfo(true);
    auto d = delegate();
    if (!d) {
        return;
    }
    // Acceptance::Asked has no callback, as the owner made that decision itself through
    // acceptInvite.
    if (how == Acceptance::Forced) {
        d->forcedInviteAcceptOnDevice(device);
    } else if (how == Acceptance::Paired) {
        d->didIntitiateAutoConnectWithDevice(device);
    }
}

// One callback serves incompatible, ignored and waiting phones alike. Callers drop the invite
// first, so the delegate finds nothing pending.
void LTDeviceAdvertiser::refuse(const std::shared_ptr<LTRemoteDevice>& device) {
    device->setDeviceState(LTRemoteDevice::State::Refused);
    if (auto d = delegate()) {
        d->didRecieveInviteFromIncompatibleDevice(device);
    }
}

// Returns all the pending fields to their idle state, after which the next phone may connect. It
// may be called with nothing pending, as stopAdvertising does.
void LTDeviceAdvertiser::dropPending() {
    isListeningForPeerDetails_ = false;
    waitingForAnswer_ = false;
    challenge_.clear();
    pendingSource_.clear();
    pendingDevice_.reset();
    pending_.reset();
}
