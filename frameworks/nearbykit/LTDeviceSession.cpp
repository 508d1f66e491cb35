/*
 * Runs one peer connection from handshake to teardown, on the advertising or the browsing side.
 * Each connection gets a generation number and a Link carrying it; the packet sender and receiver
 * report to that Link from their threads. The Link either calls the delegate directly or hops to
 * the main queue, where the session compares generations before it changes state. Streams must be
 * set before a sender or receiver is created, since setting them also makes the Link. Ending a
 * connection raises the generation, which silences whatever is still queued.
 */
#include "frameworks/nearbykit/LTDeviceSession.h"

#include "frameworks/nearbykit/LTDeviceSessionDelegate.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTPacketRecieverDelegate.h"
#include "frameworks/nearbykit/LTPacketSenderDelegate.h"
#include "frameworks/nearbykit/LTPairingSecret.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/net/InputStream.h"
#include "platform/net/NetService.h"
#include "platform/net/OutputStream.h"
#include "platform/net/Reachability.h"

#include <cstdio>
#include <mutex>
#include <string_view>

namespace {

constexpr const char* kLogComponent = "NearbyKit";

// Copies the characters only; a C string's terminating zero does not become part of the payload.
fnd::Data bytesOf(std::string_view text) {
    return fnd::Data(text.begin(), text.end());
}

} // namespace

// The delegate as the worker threads see it: they reach it through this box, never through the session, so a
// worker thread never holds the last reference to a session.
struct LTDeviceSession::DelegateBox {
    // Needed because setDelegate() may replace the pointer while a worker is reading it, and a
    // weak_ptr does not allow that without a lock.
    mutable std::mutex mutex;
    std::weak_ptr<LTDeviceSessionDelegate> delegate;

    // The strong reference returned keeps the delegate alive for the caller's whole call, after
    // the mutex is released. Empty when no delegate is set or it is gone.
    std::shared_ptr<LTDeviceSessionDelegate> get() const {
        std::lock_guard lock(mutex);
        return delegate.lock();
    }
};

// Reports take one of three routes: hop() for those that change the session, onMain() for sender
// reports already on the main queue, and a direct delegate call on the worker's thread for the
// rest. A new report that touches session state has to use hop().
class LTDeviceSession::Link : public LTPacketSenderDelegate, public LTPacketRecieverDelegate {
public:
    Link(std::weak_ptr<LTDeviceSession> session, std::shared_ptr<DelegateBox> box, uint64_t generation)
        : session_(std::move(session)), box_(std::move(box)), generation_(generation) {}

    // Sender, main queue.
    void didDropConsiderableAmountOfPackets(LTPacketSender&) override {
        // The raw pointer handed to the step is kept alive by onMain() for the length of the call;
        // it must not be stored.
        onMain([](LTDeviceSession&, LTDeviceSessionDelegate* d) {
            if (d) {
                d->didDropDelayedMessage();
            }
        });
    }
    void didQueuePackets(LTPacketSender&) override {
        onMain([](LTDeviceSession&, LTDeviceSessionDelegate* d) {
            if (d) {
                d->didQueuePackets();
            }
        });
    }
    void didFinishedSendingPacket(int64_t) override {
        onMain([](LTDeviceSession&, LTDeviceSessionDelegate* d) {
            if (d) {
                d->didFinishedSendingPacket();
            }
        });
    }
    void didFinishedSendingFile() override {
        onMain([](LTDeviceSession&, LTDeviceSessionDelegate* d) {
            if (d) {
                d->didFinishedSendingFile();
            }
        });
    }
    // Sender thread.
    void didFinishedSendingDiconnectInfo() override {
        // Called on the sender's thread without a generation check, so the delegate has to cope
        // with the thread itself.
        if (auto d = box_->get()) {
            d->didFinishedSendingDiconnectInfo();
        }
    }
    // Sender or receiver thread.
    void streamEndOccured() override {
        hop([](LTDeviceSession& s, uint64_t g) { s.streamEnded(g); });
    }

    // Receiver thread.
    void didRecievePacket(const LTPacket& packet, LTPacketReciever&) override {
        // The packet is copied into the step, because the step runs later on the main queue and
        // the reference need not last beyond this call.
        hop([packet](LTDeviceSession& s, uint64_t g) { s.packetArrived(g, packet); });
    }
    void didFinishedDownloadingFileAtPath(const std::string& path) override {
        if (auto d = box_->get()) {
            d->didFinishedDownloadingFileAtPath(path);
        }
    }
    void willInitiateDownloadingFile() override {
        if (auto d = box_->get()) {
            d->willInitiateDownloadingFile();
        }
    }
    void didRecievedAcceptInfo(bool accepted) override {
        hop([accepted](LTDeviceSession& s, uint64_t g) { s.acceptInfoArrived(g, accepted); });
    }
    void didRecievedDisconnectInfo() override {
        hop([](LTDeviceSession& s, uint64_t g) { s.disconnectInfoArrived(g); });
    }

private:
    // Carries a report that changes the session to the main queue, tagged with this connection.
    template <typename Step> void hop(Step step) {
        // The closure carries its own copies of the weak session and the generation, not `this`,
        // so it still works if the Link is gone by then. Locking only on the main queue means that
        // a last reference is released there too.
        fnd::DispatchQueue::main()->async([session = session_, generation = generation_, step] {
            if (auto s = session.lock()) {
                step(*s, generation);
            }
        });
    }
    // The sender's main-queue reports, dropped once the connection is over.
    template <typename Step> void onMain(Step step) {
        // No hop is needed here, so the generation is compared at once. The local strong reference
        // keeps the session alive even if the delegate lets go of it during the step.
        if (auto s = session_.lock(); s && s->generation_ == generation_) {
            auto d = box_->get();
            step(*s, d.get());
        }
    }

    // Weak, because the session owns its Link and a strong pointer back would keep both alive
    // forever.
    std::weak_ptr<LTDeviceSession> session_;
    std::shared_ptr<DelegateBox> box_;
    const uint64_t generation_;
};

// Built in two steps because weak_from_this() yields nothing until a shared_ptr owns the object,
// so start() cannot run from the constructor.
std::shared_ptr<LTDeviceSession> LTDeviceSession::make(std::shared_ptr<LTDevice> device, int32_t sessionType) {
    auto session = std::make_shared<LTDeviceSession>(Key{}, std::move(device), sessionType);
    session->start();
    return session;
}

// The Key type can be named only inside the class, yet the constructor stays public so that
// make_shared can call it.
LTDeviceSession::LTDeviceSession(Key, std::shared_ptr<LTDevice> device, int32_t sessionType)
    : sessionType_(sessionType), delegateBox_(std::make_shared<DelegateBox>()), device_(std::move(device)),
      pairingSecret_(std::make_unique<LTPairingSecret>()) {}

// The observer captures a weak pointer; a strong one would keep the session alive through its own
// observation.
void LTDeviceSession::start() {
    std::weak_ptr<LTDeviceSession> weak = weak_from_this();
    reachabilityObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        net::Reachability::kReachabilityChangedNotification, nullptr, nullptr,
        [weak](const fnd::NotificationCenter::Notification&) {
            if (auto self = weak.lock()) {
                self->reachabilityChanged();
            }
        });
}

// Tears down quietly: unlike disconnect(), it neither calls the delegate nor posts a notification.
// By now weak pointers to the session no longer lock, so a late timer or queued report does
// nothing.
LTDeviceSession::~LTDeviceSession() {
    reachabilityObservation_.reset();
    storeObservation_.reset();
    if (inviteTimer_) {
        inviteTimer_->invalidate();
    }
    stopWorkers();
}

// Links already given to the workers see the new delegate too, since they share this box.
void LTDeviceSession::setDelegate(std::weak_ptr<LTDeviceSessionDelegate> delegate) {
    std::lock_guard lock(delegateBox_->mutex);
    delegateBox_->delegate = std::move(delegate);
}

std::shared_ptr<LTDeviceSessionDelegate> LTDeviceSession::delegate() const {
    return delegateBox_->get();
}

// Replaces the whole object, so a reference obtained earlier from pairingSecret() must not be used
// afterwards.
void LTDeviceSession::setSecretStore(std::shared_ptr<sec::SecretStore> store) {
    pairingSecret_ = std::make_unique<LTPairingSecret>(std::move(store));
}

void LTDeviceSession::setDeviceStore(std::shared_ptr<LTDeviceStore> store) {
    deviceStore_ = std::move(store);
    observeStore();
}

// A forgotten device takes its pairing secret with it, so that it is asked again if it ever comes back.
void LTDeviceSession::observeStore() {
    // The watch on the previous store ends first; with a null store nothing takes its place.
    storeObservation_.reset();
    if (!deviceStore_) {
        return;
    }
    std::weak_ptr<LTDeviceSession> weak = weak_from_this();
    storeObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kDeviceStoreDidRemoveDevice, deviceStore_.get(), nullptr,
        [weak](const fnd::NotificationCenter::Notification& notification) {
            // The pointer is null when the notification carries no peer ID as a string, and the
            // removal is then ignored.
            const std::string* peerID = notification.userInfo[kDeviceStoreRemovedDevice].asString();
            if (auto self = weak.lock(); self && peerID) {
                self->pairingSecret_->removeSecretFor(*peerID);
            }
        });
}

// Which field counts as the peer depends on the side. While browsing it is the invited device, so
// isConnected() does not look at connectedDevice_ there.
std::shared_ptr<LTRemoteDevice> LTDeviceSession::peerDevice() const {
    return sessionType_ == kAdvertisingSession ? connectedDevice_ : recentlyInvitedDevice_;
}

// The connected state lives in the device object, not in the session, so changing that object's
// state changes this answer.
bool LTDeviceSession::isConnected() const {
    const auto peer = peerDevice();
    return peer && peer->deviceState() == LTRemoteDevice::State::Connected;
}

std::optional<std::string> LTDeviceSession::connectedClientName() const {
    if (!isConnected()) {
        return std::nullopt;
    }
    return peerDevice()->peerID();
}

void LTDeviceSession::setInputStream(std::shared_ptr<net::InputStream> input,
                                     std::shared_ptr<net::OutputStream> output) {
    inputStream_ = std::move(input);
    outputStream_ = std::move(output);
    // A new connection: whatever the workers of an earlier one still report is dropped from here on.
    ++generation_;
    // With the generation at 1, this Link is tagged 1. Once disconnect() raises the session to 2,
    // a report queued earlier still says 1 and is dropped.
    link_ = std::make_shared<Link>(weak_from_this(), delegateBox_, generation_);
}

// On failure the existing streams, Link and generation stay as they were, because setInputStream()
// is reached only after both streams opened.
bool LTDeviceSession::setUpBrowsingStreams(const std::shared_ptr<LTRemoteDevice>& device) {
    if (sessionType_ != kBrowsingSession || !device || !device->netService()) {
        return false;
    }
    std::shared_ptr<net::InputStream> input;
    std::shared_ptr<net::OutputStream> output;
    if (!device->netService()->openStreams(input, output)) {
        return false;
    }
    setInputStream(std::move(input), std::move(output));
    return true;
}

void LTDeviceSession::createPacketSenderForDevice(const std::shared_ptr<LTRemoteDevice>& device,
                                                  bool shouldDropDelayedMessages, bool requiresNetworkMonitoring) {
    // Streams already in place, from setInputStream() or an invite, are used as they are; opening
    // new ones here would start another generation.
    if (!inputStream_ && !outputStream_) {
        setUpBrowsingStreams(device);
    }
    // Without an output stream no sender is made, and later sends quietly do nothing or return
    // false.
    if (!outputStream_ || !device) {
        return;
    }
    packetSender_ = std::make_unique<LTPacketSender>(outputStream_, device->peerID());
    packetSender_->setShouldDropDelayedMessages(shouldDropDelayedMessages);
    packetSender_->setShouldMonitorNetwork(requiresNetworkMonitoring);
    // Without either flag the sender reports nothing, as before; the session still learns of a stream end from
    // the receiver.
    if (shouldDropDelayedMessages || requiresNetworkMonitoring) {
        packetSender_->setDelegate(link_);
    }
}

void LTDeviceSession::createPacketReceiverForPeer(const std::string& peerID) {
    if (!inputStream_) {
        return;
    }
    packetReciever_ = std::make_unique<LTPacketReciever>(inputStream_, peerID);
    packetReciever_->setDelegate(link_);
    // Only the browsing side waits for an accept message. On the advertising side sendAcceptInfo()
    // marks the receiver accepted itself.
    packetReciever_->setAcceptsOnAcceptInfo(sessionType_ == kBrowsingSession);
    if (documentsFolder_) {
        packetReciever_->setDocumentsFolder(*documentsFolder_);
    }
    // Started last, so that the delegate, the accept rule and the folder are in place before any
    // data is handled.
    packetReciever_->startRecievingData();
}

void LTDeviceSession::sendPacket(const LTPacket& packet) {
    if (packetSender_) {
        packetSender_->sendPacket(packet);
    }
}

void LTDeviceSession::sendPacket(const LTPacket& packet, ProgressBlock progress) {
    if (packetSender_) {
        packetSender_->sendPacket(packet, std::move(progress));
    }
}

bool LTDeviceSession::sendFileAtPath(const std::string& path, ProgressBlock progress) {
    return packetSender_ && packetSender_->sendFileAtPath(path, std::move(progress));
}

bool LTDeviceSession::sendURLAsset(const std::string& path, ProgressBlock progress) {
    return packetSender_ && packetSender_->sendURLAsset(path, std::move(progress));
}

void LTDeviceSession::setDownloadProgressBlock(LTPacketReciever::ProgressBlock progress) {
    // Not remembered for later: without a receiver the block is discarded, unlike the documents
    // folder. The same holds for the file download path.
    if (packetReciever_) {
        packetReciever_->setDownloadProgressBlock(std::move(progress));
    }
}

void LTDeviceSession::setFileDownloadPath(std::string path) {
    if (packetReciever_) {
        packetReciever_->setFileDownloadPath(std::move(path));
    }
}

void LTDeviceSession::setDocumentsFolder(std::string folder) {
    // Kept even when there is no receiver yet; createPacketReceiverForPeer() applies it to each
    // new one.
    documentsFolder_ = folder;
    if (packetReciever_) {
        packetReciever_->setDocumentsFolder(std::move(folder));
    }
}

void LTDeviceSession::sendAcceptInfo(bool accepted) {
    // A refusal only sends the answer. The device's state and the connection are left alone, so
    // ending it is up to the caller.
    if (!accepted) {
        sendPacket(LTPacket{kPacketTypeAcceptInfo, bytesOf(kConnectionRejected)});
        return;
    }
    // The caller must have set the connected device first; otherwise accepting does nothing, and
    // no answer is sent.
    if (!connectedDevice_) {
        return;
    }
    // Taken before "Accepted" leaves, so that what the phone sends right behind its answer is not lost.
    if (packetReciever_) {
        packetReciever_->setSessionAccepted(true);
    }
    sendPacket(LTPacket{kPacketTypeAcceptInfo, bytesOf(kConnectionAccepted)});
    // A phone that did not prove a pairing but carries the name of one that holds a secret is let in for this
    // connection only: the paired phone keeps its secret, and the newcomer is asked again next time.
    if (!isAutoConnected_ && pairingSecret_->secretFor(connectedDevice_->peerID())) {
        fnd::Log::info(kLogComponent, "A new device carrying a paired phone's name was let in without its pairing");
    } else if (!isAutoConnected_) {
        // The secret has to follow "Accepted": the browsing side ignores a secret until it counts
        // itself connected, which happens when it handles the acceptance.
        if (auto secret = pairingSecret_->makeSecretFor(connectedDevice_->peerID())) {
            sendPacket(LTPacket{kPacketTypePairingSecret, std::move(*secret)});
        }
    }
    // From here isConnected() holds on this side, and the peer's application packets start to
    // reach the delegate.
    connectedDevice_->setDeviceState(LTRemoteDevice::State::Connected);
    if (deviceStore_) {
        deviceStore_->addDevice(connectedDevice_);
    }
    // A copy, because the delegate may call disconnect(), which clears connectedDevice_ while the
    // notification below still needs the device.
    const auto device = connectedDevice_;
    if (auto d = delegate()) {
        d->didConnectDevice(device);
    }
    fnd::NotificationCenter::defaultCenter().post(kDeviceSessionDidConnectDevice, device.get(),
                                                  fnd::Value{{kDeviceSessionConnectedDevice, device->peerID()}});
}

// The caller has to set recentlyInvitedDevice_ to this device beforehand, as it is not set here;
// without it the answer is ignored. Streams are opened first, so a failure returns before the
// timer or any worker is touched.
bool LTDeviceSession::inviteDevice(const std::shared_ptr<LTRemoteDevice>& device, double timeOut) {
    if (!setUpBrowsingStreams(device)) {
        return false;
    }
    // Cleared for each invite, since an answer to an earlier one would otherwise make the new
    // answer and the time-out be ignored.
    isRecievedInviteAcceptInfo_ = false;
    inviteTimeOut_ = timeOut;
    // A timer left from an earlier invite would otherwise fire and end this one too soon.
    if (inviteTimer_) {
        inviteTimer_->invalidate();
    }
    std::weak_ptr<LTDeviceSession> weak = weak_from_this();
    inviteTimer_ = fnd::Timer::scheduled(timeOut, false, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) {
            self->inviteTimerFired();
        }
    });
    // The receiver runs before the context information goes out, so the answer finds someone
    // listening.
    createPacketReceiverForPeer(device->peerID());
    // Asking for network monitoring also attaches the Link to the sender, so stream ends are
    // reported from the sending side as well.
    createPacketSenderForDevice(device, false, true);
    sendContextInfo();
    return true;
}

void LTDeviceSession::sendContextInfo() {
    // For version 2.0 and peer ID Ann the text is "2.0", the separator, "Ann", then a single
    // delimiter character.
    std::string text = device_->version();
    text.append(kServiceNameSeperator).append(device_->peerID()).append(1, kContextInfoDelimeter);
    sendPacket(LTPacket{kPacketTypeContextInfo, bytesOf(text)});
    if (recentlyInvitedDevice_) {
        recentlyInvitedDevice_->setDeviceState(LTRemoteDevice::State::InvitePending);
    }
}

void LTDeviceSession::sendDisconnectInfo() {
    sendPacket(LTPacket{kPacketTypeDisconnectInfo, bytesOf(kDisconnectInfo)});
}

void LTDeviceSession::inviteTimerFired() {
    // Any answer sets this flag, a refusal included, so only an unanswered invite is reported as
    // timed out.
    if (!isRecievedInviteAcceptInfo_) {
        const auto device = recentlyInvitedDevice_;
        if (auto d = delegate()) {
            d->didTimedOutInviteRequestForRemoteDevice(device);
        }
        disconnect();
    }
    // After a time-out disconnect() has normally cleared the timer already; after an acceptance it
    // is released here.
    if (inviteTimer_) {
        inviteTimer_->invalidate();
        inviteTimer_.reset();
    }
}

// Each worker is stopped before it is destroyed. The null checks make repeated calls harmless,
// which disconnect() relies on.
void LTDeviceSession::stopWorkers() {
    if (packetSender_) {
        packetSender_->stopStreaming();
        packetSender_.reset();
    }
    if (packetReciever_) {
        packetReciever_->stopStreaming();
        packetReciever_.reset();
    }
}

void LTDeviceSession::disconnect() {
    // Reports of the connection that ends here are dropped from now on.
    ++generation_;
    link_.reset();
    if (sessionType_ == kAdvertisingSession) {
        // Copied because the member is cleared below. The device may be empty, and the delegate is
        // told even so; only the notification needs a device.
        const auto device = connectedDevice_;
        stopWorkers();
        if (auto d = delegate()) {
            d->didDisconnectDevice(device);
            if (device) {
                fnd::NotificationCenter::defaultCenter().post(
                    kDeviceSessionDidDisconnectDevice, device.get(),
                    fnd::Value{{kDeviceSessionDisconnectedDevice, device->peerID()}});
            }
        }
        connectedDevice_.reset();
        recentlyInvitedDevice_.reset();
    } else if (sessionType_ == kBrowsingSession) {
        const auto device = recentlyInvitedDevice_;
        // Only an established connection is reported as ended. A refused or timed-out invite has
        // had its own delegate call already, and its device is not in the connected state.
        if (isConnected()) {
            if (auto d = delegate()) {
                d->didDisconnectDevice(device);
            }
            fnd::NotificationCenter::defaultCenter().post(
                kDeviceSessionDidDisconnectDevice, this,
                fnd::Value{{kDeviceSessionDisconnectedDevice, device->peerID()}});
            // Set after the reports, so the delegate still sees the session as connected while it
            // is being told.
            device->setDeviceState(LTRemoteDevice::State::Idle);
        }
        stopWorkers();
        connectedDevice_.reset();
        recentlyInvitedDevice_.reset();
        if (inviteTimer_) {
            inviteTimer_->invalidate();
            inviteTimer_.reset();
        }
    }
    // Does nothing after either branch above; it matters for a session of another type, which
    // takes neither.
    stopWorkers();
    // Released only after the workers that use them have stopped.
    inputStream_.reset();
    outputStream_.reset();
}

void LTDeviceSession::packetArrived(uint64_t generation, LTPacket packet) {
    if (generation != generation_) {
        return;
    }
    switch (packet.packetType) {
    // Pairing messages are handled ahead of the connected check below, because a challenge comes
    // while the invite is still unanswered.
    case kPacketTypePairingSecret:
        pairingSecretArrived(packet.packetInformation);
        return;
    case kPacketTypePairingChallenge:
        pairingChallengeArrived(packet.packetInformation);
        return;
    // Protocol messages end here and are not shown to the delegate as packets; accept and
    // disconnect messages reach the session through their own Link reports.
    case kPacketTypeContextInfo:
    case kPacketTypeFileName:
    case kPacketTypeFileData:
    case kPacketTypeAcceptInfo:
    case kPacketTypeDisconnectInfo:
        return;
    default:
        break;
    }
    // Only the accepted peer's application packets reach the owner.
    if (!isConnected()) {
        return;
    }
    if (auto d = delegate()) {
        d->didReceivePacket(packet);
    }
}

// Browsing side: the advertiser that has just accepted this phone hands it the secret to prove itself with later.
void LTDeviceSession::pairingSecretArrived(const fnd::Data& secret) {
    // A secret of the wrong length, or one that comes before the acceptance, is ignored and leaves
    // the stored one as it was.
    if (sessionType_ != kBrowsingSession || !isConnected() || secret.size() != LTPairingSecret::kSecretBytes) {
        return;
    }
    pairingSecret_->storeSecret(recentlyInvitedDevice_->peerID(), secret);
}

// Browsing side: the advertiser asks this returning phone to prove it is the one it paired with.
void LTDeviceSession::pairingChallengeArrived(const fnd::Data& challenge) {
    // Asks for an invited device rather than a connected one, since the proof is wanted before the
    // advertiser has answered.
    if (sessionType_ != kBrowsingSession || !recentlyInvitedDevice_ ||
        challenge.size() != LTPairingSecret::kChallengeBytes) {
        return;
    }
    const auto secret = pairingSecret_->secretFor(recentlyInvitedDevice_->peerID());
    if (!secret) {
        return; // not paired with it: the advertiser asks its user instead
    }
    // The secret is looked up under the advertiser's ID, but the answer is computed with this
    // device's own ID. It goes back under the same packet type as the challenge.
    sendPacket(LTPacket{kPacketTypePairingChallenge, LTPairingSecret::answer(*secret, challenge, device_->peerID())});
}

void LTDeviceSession::acceptInfoArrived(uint64_t generation, bool accepted) {
    // An answer after the time-out fails the generation check, and a second answer to the same
    // invite fails the flag check, so each invite is settled once.
    if (generation != generation_ || sessionType_ != kBrowsingSession || !recentlyInvitedDevice_ ||
        isRecievedInviteAcceptInfo_) {
        return;
    }
    // Set before anything else, so that the invite timer, still running after an acceptance, does
    // not end the connection when it fires.
    isRecievedInviteAcceptInfo_ = true;
    const auto device = recentlyInvitedDevice_;
    if (!accepted) {
        // Being in the refused state, the device does not count as connected, so the disconnect()
        // below adds no didDisconnectDevice after the decline.
        device->setDeviceState(LTRemoteDevice::State::Refused);
        if (auto d = delegate()) {
            d->didDeclineInviteForDevice(device);
        }
        disconnect();
        return;
    }
    // Makes isConnected() true, so a pairing secret or application packet queued right behind the
    // acceptance is let through.
    device->setDeviceState(LTRemoteDevice::State::Connected);
    if (auto d = delegate()) {
        d->didAcceptInviteForDevice(device);
    }
    // Stored only now that the advertiser has said yes.
    if (deviceStore_) {
        deviceStore_->addDevice(device);
    }
    connectedDevice_ = device;
}

void LTDeviceSession::disconnectInfoArrived(uint64_t generation) {
    // Unlike a stream end, this also ends an invite that is still pending.
    if (generation == generation_) {
        disconnect();
    }
}

void LTDeviceSession::streamEnded(uint64_t generation) {
    // Before the connection is established a pending invite ends by its time-out instead.
    if (generation == generation_ && isConnected()) {
        disconnect();
    }
}

void LTDeviceSession::reachabilityChanged() {
    // Held for the whole call, so the delegate cannot vanish between the check and the report.
    auto d = delegate();
    if (!d) {
        return;
    }
    if (isReachableWiFi()) {
        d->didConnectedWifi();
    } else {
        d->didLostWifi();
    }
}

bool LTDeviceSession::isReachableWiFi() const {
    return net::Reachability::shared().isInternetReachable();
}

std::string LTDeviceSession::description() const {
    // A 64-bit address printed as 0x and 16 digits takes 19 bytes with its terminator, and
    // snprintf cuts off anything beyond the buffer.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("Session ") + address + " for " + (device_ ? device_->description() : std::string("(none)"));
}
