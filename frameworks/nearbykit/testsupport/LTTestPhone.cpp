/*
 * Plays the inviting side of a nearby connection in tests. make() wires a device, store, session
 * and browser together, and the delegate callbacks turn what the session and browser report into
 * short lines in events_. A test usually calls invite(), which starts browsing, waits for the peer
 * and sends the invite; the answer arrives later as an event line. Received packets are also kept
 * whole in packets_, guarded by a mutex.
 */
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceBrowser.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"

// The wiring is done here and not in a constructor because the session and browser are given the
// phone as a shared_ptr, which exists only once make_shared has returned.
std::shared_ptr<LTTestPhone> LTTestPhone::make(const std::string& peerID, const std::string& suiteName,
                                               const std::string& serviceType, const std::string& version) {
    auto phone = std::make_shared<LTTestPhone>();
    phone->device_ = LTDevice::deviceWithDisplayName(peerID, version);
    phone->secretStore_ = std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
    phone->store_ = std::make_shared<LTDeviceStore>(suiteName);
    // Devices left in the same suite by an earlier test are cleared before the session and browser
    // get the store.
    phone->store_->cleanupAllDevices();
    phone->session_ = LTDeviceSession::make(phone->device_, LTDeviceSession::kBrowsingSession);
    phone->session_->setSecretStore(phone->secretStore_);
    phone->session_->setDeviceStore(phone->store_);
    phone->session_->setDelegate(phone);
    phone->browser_ =
        std::make_unique<LTDeviceBrowser>(phone->device_, std::vector<std::string>{serviceType}, phone->session_);
    phone->browser_->setDeviceStore(phone->store_);
    phone->browser_->setDelegate(phone);
    return phone;
}

// The null checks cover a phone built without make(), whose members are still empty.
LTTestPhone::~LTTestPhone() {
    if (browser_) {
        browser_->stopBrowsing();
    }
    if (session_) {
        session_->disconnect();
    }
}

// browsing_ is never set back, so a test that stops the browser through browser() has to restart
// it there too.
void LTTestPhone::startBrowsing() {
    if (!browsing_) {
        browsing_ = true;
        browser_->startBrowsing();
    }
}

// The ID must be the one the peer publishes, such as "Studio-lumentide.Orvo3D" and not "Studio".
// Null comes back when the wait runs out.
std::shared_ptr<LTRemoteDevice> LTTestPhone::waitForDevice(const std::string& peerID) {
    startBrowsing();
    std::shared_ptr<LTRemoteDevice> found;
    fnd::test::eventually(
        [&] {
            for (const auto& device : browser_->nearbyDevices()) {
                if (device->peerID() == peerID) {
                    found = device;
                }
            }
            return found != nullptr;
        },
        20);
    return found;
}

// True means only that the invite went out; whether it was accepted shows in events(). A device
// that never appears gives false and no invite.
bool LTTestPhone::invite(const std::string& peerID) {
    auto device = waitForDevice(peerID);
    return device && browser_->inviteDevice(device, browser_->inviteTimeOut()) == LTDeviceBrowser::kInviteStarted;
}

void LTTestPhone::send(int64_t type, const std::string& payload) {
    session_->sendPacket(LTPacket{type, fnd::Data(payload.begin(), payload.end())});
}

std::vector<LTPacket> LTTestPhone::packets() const {
    std::lock_guard lock(packetsMutex_);
    return packets_;
}

bool LTTestPhone::isConnected() const {
    return session_->isConnected();
}

void LTTestPhone::didAcceptInviteForDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("accepted " + device->peerID());
}

void LTTestPhone::didDeclineInviteForDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("declined " + device->peerID());
}

// This callback and didDisconnectDevice() accept a null device and log "(none)"; the others need a
// real one.
void LTTestPhone::didTimedOutInviteRequestForRemoteDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("timed out " + (device ? device->peerID() : std::string("(none)")));
}

void LTTestPhone::didDisconnectDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("disconnected " + (device ? device->peerID() : std::string("(none)")));
}

// The packet is stored before its event is added, so a test that waits for "packet 15 120" then
// finds the 120-byte packet in packets().
void LTTestPhone::didReceivePacket(const LTPacket& packet) {
    {
        std::lock_guard lock(packetsMutex_);
        packets_.push_back(packet);
    }
    events_.add("packet " + std::to_string(packet.packetType) + " " + std::to_string(packet.packetInformation.size()));
}

void LTTestPhone::didFinishedDownloadingFileAtPath(const std::string& path) {
    events_.add("file " + path);
}

void LTTestPhone::didFinishedSendingFile() {
    events_.add("file sent");
}

void LTTestPhone::didDiscoverDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("found " + device->peerID());
}

void LTTestPhone::didLoseDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    events_.add("lost " + device->peerID());
}
