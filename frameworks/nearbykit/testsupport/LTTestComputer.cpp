/*
 * Sets up the advertising side of a pairing for tests and records what it reports. make wires a
 * device, a session and an advertiser together, start advertises until publication is confirmed,
 * and stop ends both. The object is the delegate of session and advertiser alike: callbacks become
 * short text lines in events_, and packets are also kept whole. Tests compare those lines
 * literally, so changing their wording breaks expectations.
 */
#include "frameworks/nearbykit/testsupport/LTTestComputer.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceAdvertiser.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"

// A factory and not a constructor, because the object passes a shared_ptr to itself as delegate,
// which needs a finished shared object.
std::shared_ptr<LTTestComputer> LTTestComputer::make(const std::string& peerID, const std::string& suiteName) {
    auto computer = std::make_shared<LTTestComputer>();
    computer->device_ = LTDevice::deviceWithDisplayName(peerID, "3.2.1");
    computer->device_->setAppBundleId("com.lumentide.Orvo3D");
    // Secrets stay in memory, and session and advertiser get this same store, so both work on the
    // same secrets.
    computer->secretStore_ = std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
    computer->store_ = std::make_shared<LTDeviceStore>(suiteName);
    // The suite name may have been used before, so the store is emptied before anything reads it.
    computer->store_->cleanupAllDevices();
    computer->session_ = LTDeviceSession::make(computer->device_, LTDeviceSession::kAdvertisingSession);
    computer->session_->setSecretStore(computer->secretStore_);
    computer->session_->setDeviceStore(computer->store_);
    computer->session_->setDelegate(computer);
    // The advertiser is given the session, so the session is built and set up first.
    computer->advertiser_ = std::make_unique<LTDeviceAdvertiser>(computer->device_, kServiceType, computer->session_);
    computer->advertiser_->setSecretStore(computer->secretStore_);
    computer->advertiser_->setDeviceStore(computer->store_);
    computer->advertiser_->setShouldAutoAccept(true);
    computer->advertiser_->setShouldAcceptInviteWhileConnected(true);
    computer->advertiser_->setSupportedVersion("1.0");
    computer->advertiser_->setDelegate(computer);
    return computer;
}

LTTestComputer::~LTTestComputer() {
    stop();
}

bool LTTestComputer::start() {
    advertiser_->startAdvertising();
    // The flag is set by the success callback. A failure is only logged and does not cut the wait
    // short, so it too ends in false after the 20 seconds.
    return fnd::test::eventually([this] { return published_; }, 20);
}

void LTTestComputer::stop() {
    // The null checks cover an object whose set-up in make did not finish, since the destructor
    // comes through here too. Advertising ends before the session, so that no new invite is sought
    // while it disconnects.
    if (advertiser_) {
        advertiser_->stopAdvertising();
    }
    if (session_) {
        session_->disconnect();
    }
}

void LTTestComputer::accept() {
    advertiser_->acceptInvite();
}

void LTTestComputer::reject() {
    advertiser_->rejectInvite();
}

std::vector<LTPacket> LTTestComputer::packets() const {
    // Hands out a copy, so a caller can go through it while further packets are added.
    std::lock_guard lock(packetsMutex_);
    return packets_;
}

std::string LTTestComputer::publishedPeerID() const {
    return device_->peerID();
}

void LTTestComputer::didFailAdvertisingWithError(const fnd::Error& error) {
    events_.add("failed " + std::to_string(error.code()));
}

void LTTestComputer::didSucceededAdvertisingDevice(const std::shared_ptr<LTDevice>& device) {
    // Releases the wait in start.
    published_ = true;
    events_.add("published " + device->peerID());
}

void LTTestComputer::didIntitiateAutoConnectWithDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("auto " + device->peerID());
}

void LTTestComputer::forcedInviteAcceptOnDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("forced " + device->peerID());
}

void LTTestComputer::didRecieveInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("invite " + device->peerID());
}

void LTTestComputer::didRecieveInviteFromIncompatibleDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    // Worded apart from "invite", so a test can tell an incompatible phone from an acceptable one.
    events_.add("refused " + device->peerID());
}

void LTTestComputer::didLoseInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("invite lost " + device->peerID());
}

void LTTestComputer::didConnectDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("connected " + device->peerID());
}

void LTTestComputer::didDisconnectDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    // The device may be null here, unlike in the other callbacks, which use it unchecked.
    events_.add("disconnected " + (device ? device->peerID() : std::string("(none)")));
}

void LTTestComputer::didReceivePacket(const LTPacket& packet) {
    {
        // The packet is stored before its line is logged, so a test that has seen the line also
        // finds the packet. The scope ends first so that the two locks are not held together.
        std::lock_guard lock(packetsMutex_);
        packets_.push_back(packet);
    }
    // Type, then payload size: 3 bytes of type 12 give "packet 12 3".
    events_.add("packet " + std::to_string(packet.packetType) + " " + std::to_string(packet.packetInformation.size()));
}

void LTTestComputer::didFinishedDownloadingFileAtPath(const std::string& path) {
    events_.add("file " + path);
}

void LTTestComputer::didFinishedSendingFile() {
    events_.add("file sent");
}
