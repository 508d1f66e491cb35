/*
 * Answers the rows of the Remote tab from the store and session that a Service reaches, asking for
 * them anew on each call so that a session ended or begun meanwhile is seen. Row lookups go
 * through storedAt, which turns a row outside the store into null. forgetDevice tells a connected
 * phone to leave, schedules a later drop and then removes the record.
 */
#include "app/remote/OVRemoteDevicesModel.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"

#include "platform/foundation/RunLoop.h"

#include <utility>

namespace {

// A static inside the function exists from the first call, so a source can be installed however
// early that comes.
std::function<OVRemoteDevicesModel::Service()>& sharedSource() {
    static std::function<OVRemoteDevicesModel::Service()> source;
    return source;
}

std::shared_ptr<LTDevice> storedAt(const LTDeviceStore& store, int index) {
    // Negative rows are caught before the cast to size_t, which would turn -1 into a huge number.
    if (index < 0 || static_cast<size_t>(index) >= store.storedDevices().size()) {
        return nullptr;
    }
    return store.deviceAtIndex(static_cast<size_t>(index));
}

std::shared_ptr<LTRemoteDevice> connectedPhone(const std::shared_ptr<LTDeviceSession>& session) {
    return session && session->isConnected() ? session->connectedDevice() : nullptr;
}

} // namespace

OVRemoteDevicesModel::OVRemoteDevicesModel() {
    if (const auto& source = sharedSource()) {
        remoteService_ = source();
    }
}

void OVRemoteDevicesModel::setSharedService(std::function<Service()> source) {
    sharedSource() = std::move(source);
}

size_t OVRemoteDevicesModel::count() const {
    const auto store = remoteService_.store();
    return store ? store->storedDevices().size() : 0;
}

std::string OVRemoteDevicesModel::displayName(int index) const {
    const auto store = remoteService_.store();
    const auto device = store ? storedAt(*store, index) : nullptr;
    return device ? device->displayName() : std::string();
}

bool OVRemoteDevicesModel::isConnectedDevice(int index) const {
    const auto store = remoteService_.store();
    const auto device = store ? storedAt(*store, index) : nullptr;
    const auto connected = connectedPhone(remoteService_.session());
    if (!device || !connected || device->peerID() != connected->peerID()) {
        return false;
    }
    // With one peer at rows 0 and 2, indexOfDevice answers 0, so row 2 is left unmarked.
    return store->indexOfDevice(*device) == index;
}

void OVRemoteDevicesModel::forgetDevice(int index) {
    const auto store = remoteService_.store();
    const auto device = store ? storedAt(*store, index) : nullptr;
    if (!device) {
        return;
    }
    const auto session = remoteService_.session();
    const auto connected = connectedPhone(session);
    if (connected && connected->peerID() == device->peerID()) {
        session->sendDisconnectInfo();
        // A forgotten phone may no longer drive this computer: one that does not leave when told is dropped.
        const std::weak_ptr<LTDeviceSession> weakSession = session;
        const std::weak_ptr<LTRemoteDevice> weakPhone = connected;
        // Weak pointers let the session and the phone go during the grace time. Comparing the
        // phone objects keeps a different phone that took its place connected.
        fnd::RunLoop::main().performAfterDelay(kForgottenPhoneGrace, [weakSession, weakPhone] {
            const auto stillSession = weakSession.lock();
            const auto stillPhone = weakPhone.lock();
            if (stillSession && stillPhone && stillSession->isConnected() &&
                stillSession->connectedDevice() == stillPhone) {
                stillSession->disconnect();
            }
        });
    }
    store->removeDevice(device);
}
