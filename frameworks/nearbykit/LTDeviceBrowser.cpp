/*
 * Searches the local network for the configured service types and turns resolved services into
 * device records, keeping one record per device with the newest last. Control runs from a found
 * service to its resolve, then to the nearby list, the delegate and, when auto-inviting, a browse
 * timer whose end picks a device. Explicit and automatic invites meet in lt_inviteDevice, which
 * checks the recently invited device held by the session so that a pending or connected one is not
 * asked twice. Timers and network callbacks point back at this object, so stopBrowsing detaches
 * them before it goes away.
 */
#include "frameworks/nearbykit/LTDeviceBrowser.h"

#include "frameworks/nearbykit/LTDeviceBrowserDelegate.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/LTServiceName.h"
#include "frameworks/nearbykit/LTVersionComparison.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/net/NetService.h"
#include "platform/net/NetServiceBrowser.h"

#include <algorithm>

namespace {

// The multicast DNS domain, which keeps the search on the local link.
constexpr const char* kDomain = "local";
// Advertisers of the product older than this speak an earlier protocol.
constexpr const char* kOldestOrvo3DAdvertiser = "1.0.2";
// A release of another application known to break the protocol.
constexpr const char* kRefusedVersion = "101.2.107";
// Checked in inviteDevice only, on top of isCompatiblePeer: a 0.6 device can be listed and judged
// compatible, yet an explicit invite to it is refused.
constexpr double kLowestInvitableVersion = 0.7;

bool isPendingOrConnected(const LTRemoteDevice& device) {
    return device.deviceState() == LTRemoteDevice::State::InvitePending ||
           device.deviceState() == LTRemoteDevice::State::Connected;
}

} // namespace

LTDeviceBrowser::LTDeviceBrowser(std::shared_ptr<LTDevice> device, std::vector<std::string> serviceNames,
                                 std::shared_ptr<LTDeviceSession> deviceSession)
    : supportedVersion_(kSupportedVersion), deviceSession_(std::move(deviceSession)), device_(std::move(device)),
      inviteTimeOut_(kDefaultInviteTimeOut), serviceTypes_(std::move(serviceNames)) {
    // One browser per service type at the same index; startBrowsing pairs the two vectors by that
    // index.
    for (std::size_t i = 0; i < serviceTypes_.size(); ++i) {
        auto browser = std::make_unique<net::NetServiceBrowser>();
        browser->setDelegate(this);
        browsers_.push_back(std::move(browser));
    }
}

LTDeviceBrowser::~LTDeviceBrowser() {
    stopBrowsing();
}

void LTDeviceBrowser::startBrowsing() {
    // After stopBrowsing the browsers are gone while serviceTypes_ is still filled, so the double
    // bound makes a later call do nothing.
    for (std::size_t i = 0; i < browsers_.size() && i < serviceTypes_.size(); ++i) {
        browsers_[i]->setIncludesPeerToPeer(shouldEnablePeerToPeer_);
        browsers_[i]->searchForServices(serviceTypes_[i], kDomain);
        // Each pass restarts the same timer, so several service types still share one browse
        // window.
        if (shouldAutoInvite_) {
            lt_scheduleBrowseTimer();
        }
    }
}

void LTDeviceBrowser::stopBrowsing() {
    for (auto& browser : browsers_) {
        // Detached before stop, so that nothing the stop triggers calls back into this object.
        browser->setDelegate(nullptr);
        browser->stop();
    }
    browsers_.clear();
    for (auto& service : netServices_) {
        service->setDelegate(nullptr);
        service->stop();
    }
    netServices_.clear();
    // Both the timer and the delayed call capture this; leaving either scheduled would let it run
    // on a destroyed browser.
    lt_cancelBrowseTimer();
    cancelDelayedAutoInvite();
}

int64_t LTDeviceBrowser::indexForDevice(const LTDevice& device) const {
    for (std::size_t i = 0; i < nearbyDeviceList_.size(); ++i) {
        if (nearbyDeviceList_[i]->isEqual(device)) {
            return static_cast<int64_t>(i);
        }
    }
    return kNotFound;
}

bool LTDeviceBrowser::isOrvo3DAdvertiser(const LTDevice& device) const {
    // A prefix match, so longer identifiers that begin with the same bundle ID count too. A device
    // without a bundle ID is not one.
    return device.appBundleId() && device.appBundleId()->starts_with(LTServiceName::kOrvo3DBundleId);
}

// Applies one of two rules. An Orvo3D advertiser needs only kOldestOrvo3DAdvertiser or newer:
// 1.0.1 fails, 1.0.2 passes. Other devices must not be older than supportedVersion_ and must not
// be exactly the refused version, so 101.2.106 and 101.2.108 are not caught by that second test.
bool LTDeviceBrowser::isCompatiblePeer(const LTRemoteDevice& device) const {
    if (isOrvo3DAdvertiser(device)) {
        return LTVersionComparison::compare(device.version(), kOldestOrvo3DAdvertiser) != LTVersionOrder::Older;
    }
    return LTVersionComparison::compare(device.version(), supportedVersion_) != LTVersionOrder::Older &&
           LTVersionComparison::compare(device.version(), kRefusedVersion) != LTVersionOrder::Same;
}

uint64_t LTDeviceBrowser::inviteDevice(const std::shared_ptr<LTRemoteDevice>& device, double timeOut) {
    // An explicit request replaces a waiting automatic one, which could otherwise go out moments
    // later to a different device.
    cancelDelayedAutoInvite();
    const auto& invited = deviceSession_->recentlyInvitedDevice();
    if (invited && invited->isEqual(*device) && isPendingOrConnected(*invited)) {
        return kInviteStarted;
    }
    // Judged before cancelInvite, so a refused request leaves an invite to another device
    // untouched.
    const bool compatible =
        LTVersionComparison::doubleValue(device->version()) >= kLowestInvitableVersion && isCompatiblePeer(*device);
    if (!compatible) {
        device->setDeviceState(LTRemoteDevice::State::Idle);
        return kInviteIncompatible;
    }
    cancelInvite();
    // Kept in the member because lt_inviteDevice reads it there; later automatic invites use this
    // value as well.
    inviteTimeOut_ = timeOut;
    lt_inviteDevice(device);
    return kInviteStarted;
}

void LTDeviceBrowser::lt_inviteDevice(const std::shared_ptr<LTRemoteDevice>& device) {
    const auto& invited = deviceSession_->recentlyInvitedDevice();
    if (invited && invited->isEqual(*device) && isPendingOrConnected(*invited)) {
        return;
    }
    // Recorded before the session starts inviting, so the session already knows the device while
    // it handles the call.
    deviceSession_->setRecentlyInvitedDevice(device);
    deviceSession_->inviteDevice(device, inviteTimeOut_);
    if (auto d = delegate()) {
        d->didInviteOnDevice(device);
    }
}

void LTDeviceBrowser::cancelInvite() {
    // A copy of the pointer, which keeps the device alive through the disconnect and the delegate
    // call even when the session lets go of it.
    const auto device = deviceSession_->recentlyInvitedDevice();
    // States other than Idle go on to disconnect, so this ends an established connection as well
    // as a pending invite.
    if (!device || device->deviceState() == LTRemoteDevice::State::Idle) {
        return;
    }
    deviceSession_->disconnect();
    device->setDeviceState(LTRemoteDevice::State::Idle);
    if (auto d = delegate()) {
        d->didCancelInviteForDevice(device);
    }
    deviceSession_->setRecentlyInvitedDevice(nullptr);
}

// Invites a stored device at once, without waiting for the browse window or the short delay after
// it. The flag stays set, so services resolved later open new windows while the session is not
// connected.
void LTDeviceBrowser::startForceAutoInvite() {
    cancelDelayedAutoInvite();
    shouldAutoInvite_ = true;
    lt_inviteConnectedDevice();
}

// Restarting pushes the end of the window back: a service resolved 1.5 s after the search began
// moves it from 2.0 s to 3.5 s.
void LTDeviceBrowser::lt_scheduleBrowseTimer() {
    lt_cancelBrowseTimer();
    browseTimer_ = fnd::Timer::scheduled(kBrowseWindow, false, [this](fnd::Timer&) { lt_browseTimerFired(); });
}

void LTDeviceBrowser::lt_cancelBrowseTimer() {
    if (browseTimer_) {
        browseTimer_->invalidate();
        browseTimer_.reset();
    }
}

void LTDeviceBrowser::cancelDelayedAutoInvite() {
    if (delayedAutoInvite_) {
        fnd::RunLoop::main().cancelPerform(*delayedAutoInvite_);
        delayedAutoInvite_.reset();
    }
}

// Picks the invite target when the window ends. A peer ID given to autoInviteDevice takes
// precedence, and the stored devices are then not considered; without one, the choice is left to
// lt_inviteConnectedDevice after a short delay.
void LTDeviceBrowser::lt_browseTimerFired() {
    browseTimer_.reset();
    if (autoInviteDevice_) {
        const auto found = std::find_if(nearbyDeviceList_.begin(), nearbyDeviceList_.end(),
                                        [this](const auto& device) { return device->peerID() == *autoInviteDevice_; });
        if (found != nearbyDeviceList_.end()) {
            lt_inviteDevice(*found);
        }
        if (auto d = delegate()) {
            d->didAutoInviteOnRequestedDevice();
        }
    } else {
        cancelDelayedAutoInvite();
        delayedAutoInvite_ = fnd::RunLoop::main().performAfterDelay(kAutoInviteDelay, [this] {
            // Cleared first, since the token is spent once the call runs and must not be cancelled
            // later.
            delayedAutoInvite_.reset();
            lt_inviteConnectedDevice();
        });
    }
    // Later windows can still invite, but only the first one reports completion and ends the
    // holding back of lost-device reports.
    if (!isdiscoveredOnce_) {
        if (auto d = delegate()) {
            d->didCompleteBrowsing();
        }
        isdiscoveredOnce_ = true;
    }
}

// Walks the store in its own order and invites the first device that is both nearby and
// compatible, then stops. With A and B stored and only B nearby, B is invited. Compatibility is
// judged on the nearby record, which carries the version now advertised.
void LTDeviceBrowser::lt_inviteConnectedDevice() {
    if (!deviceStore_) {
        return;
    }
    for (const auto& stored : deviceStore_->storedDevices()) {
        const int64_t index = indexForDevice(*stored);
        if (index == kNotFound) {
            continue;
        }
        // Held by value, so the record outlives any change the callbacks make to the nearby list.
        const auto nearby = nearbyDeviceList_[static_cast<std::size_t>(index)];
        if (!isCompatiblePeer(*nearby)) {
            continue;
        }
        lt_inviteDevice(nearby);
        if (auto d = delegate()) {
            d->didAutoInviteOnDevice(nearby);
        }
        return;
    }
}

void LTDeviceBrowser::removeNearby(const LTDevice& device) {
    std::erase_if(nearbyDeviceList_, [&](const auto& nearby) { return nearby->isEqual(device); });
}

// Translates a discovery code into this class's own domain. A code that is already one of its own,
// such as 2001, maps to itself, and an unlisted code passes through unchanged without a message.
fnd::Error LTDeviceBrowser::lt_errorFromErrorCode(int64_t code) {
    struct Mapping {
        int64_t reported;
        int64_t code;
        const char* message;
    };
    static constexpr Mapping kMappings[] = {
        {net::code(net::DiscoveryError::TimedOut), 2003, "A search failed because it timed out"},
        {net::code(net::DiscoveryError::Cancelled), 2002, "Device Searching cancelled"},
        {net::code(net::DiscoveryError::BadArgument), 2000, "A required argument was not provided or was not valid."},
        {net::code(net::DiscoveryError::ActivityInProgress), 2001,
         "A new search could not be started because a search is already in progress."},
        {net::code(net::DiscoveryError::Unknown), 2004, "An unknown error occurred."},
    };
    for (const Mapping& mapping : kMappings) {
        if (code == mapping.reported || code == mapping.code) {
            return fnd::Error(kErrorDomain, mapping.code, fnd::Value{{kErrorMessageKey, mapping.message}});
        }
    }
    return fnd::Error(kErrorDomain, code);
}

void LTDeviceBrowser::netServiceBrowserWillSearch(net::NetServiceBrowser& /*browser*/) {
    if (auto d = delegate()) {
        d->didStartBrowsing();
    }
}

void LTDeviceBrowser::netServiceBrowserDidNotSearch(net::NetServiceBrowser& /*browser*/, net::DiscoveryError error) {
    if (auto d = delegate()) {
        d->discoveryDidFailWithError(lt_errorFromErrorCode(net::code(error)));
    }
}

void LTDeviceBrowser::netServiceBrowserDidFindService(net::NetServiceBrowser& /*browser*/,
                                                      const std::shared_ptr<net::NetService>& service,
                                                      bool /*moreComing*/) {
    service->setDelegate(this);
    service->resolve(kResolveTimeout);
    // Holding the service keeps it alive while it resolves and lets netServiceDidResolveAddress
    // recognise it.
    netServices_.push_back(service);
}

void LTDeviceBrowser::netServiceBrowserDidRemoveService(net::NetServiceBrowser& /*browser*/,
                                                        const std::shared_ptr<net::NetService>& service,
                                                        bool /*moreComing*/) {
    // Dropped from the list first, so a late resolve result for this service is ignored.
    std::erase(netServices_, service);
    service->setDelegate(nullptr);
    service->stop();
    const LTServiceName::Browsed parsed = LTServiceName::parseBrowsed(service->name());
    // Built from the name alone. Removing the listed record with it relies on isEqual not
    // comparing versions, because this one carries kCompatibilityVersion rather than the
    // advertised version.
    auto lost = std::make_shared<LTRemoteDevice>(parsed.peerID, kCompatibilityVersion);
    removeNearby(*lost);
    // While auto-inviting, losses in the first window change the list but are not reported.
    if (shouldAutoInvite_ && !isdiscoveredOnce_) {
        return;
    }
    if (auto d = delegate()) {
        d->didLoseDevice(lost);
    }
}

void LTDeviceBrowser::netServiceDidResolveAddress(net::NetService& service) {
    // The callback gives a plain reference; the lookup finds the shared pointer the device must
    // hold and filters out services already removed.
    const auto found = std::find_if(netServices_.begin(), netServices_.end(),
                                    [&](const auto& kept) { return kept.get() == &service; });
    if (found == netServices_.end()) {
        return;
    }
    const LTServiceName::Browsed parsed = LTServiceName::parseBrowsed(service.name());
    auto device = std::make_shared<LTRemoteDevice>(parsed.peerID, parsed.version);
    device->setNetService(*found);
    device->setPort(service.port());
    device->setDeviceState(LTRemoteDevice::State::Idle);
    device->setSupportedVersion(parsed.supportedVersion);
    if (parsed.appBundleId) {
        device->setAppBundleId(parsed.appBundleId);
    }
    // Replaces rather than updates: with A and B listed, resolving A again gives B followed by a
    // new A, so indexes and record pointers held by callers go stale.
    removeNearby(*device);
    nearbyDeviceList_.push_back(device);
    if (shouldAutoInvite_ && !deviceSession_->isConnected()) {
        lt_scheduleBrowseTimer();
    }
    if (auto d = delegate()) {
        d->didDiscoverDevice(device);
    }
}

void LTDeviceBrowser::netServiceDidNotResolve(net::NetService& /*service*/, net::DiscoveryError error) {
    if (auto d = delegate()) {
        d->discoveryDidFailWithError(lt_errorFromErrorCode(net::code(error)));
    }
}
