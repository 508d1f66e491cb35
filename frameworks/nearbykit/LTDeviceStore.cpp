/*
 * Keeps the accepted devices as two parallel lists, peer IDs in devices_ and a record for each in
 * storedDevices_, and saves the IDs to user defaults as a keyed archive. A change edits devices_
 * first, then saves it and rebuilds the records from it; leaving out the rebuild would make
 * indexOfDevice() and deviceAtIndex() disagree. Loading goes the other way through
 * lt_deviceList(), which returns a complete list or an empty one.
 */
#include "frameworks/nearbykit/LTDeviceStore.h"

#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace {

constexpr const char* kLogComponent = "NearbyKit";

} // namespace

LTDeviceStore::LTDeviceStore() : LTDeviceStore(std::string()) {}

LTDeviceStore::LTDeviceStore(const std::string& suiteName)
    : userDefaults_(suiteName.empty() ? fnd::UserDefaults::standardUserDefaults()
                                      : std::make_shared<fnd::UserDefaults>(suiteName)) {
    reloadDeviceStore();
}

void LTDeviceStore::addDevice(const std::shared_ptr<LTDevice>& device) {
    if (!device) {
        return;
    }
    // Taking the ID out first is what makes a repeated add a move: with "Studio iPad", "Pixel"
    // stored, adding "Pixel" gives "Pixel", "Studio iPad". Only the ID counts, not the version.
    std::erase(devices_, device->peerID());
    devices_.insert(devices_.begin(), device->peerID());
    // At this point devices() has the new entry, while the saved list and storedDevices() are
    // still the former ones; an observer must not expect them to match.
    fnd::NotificationCenter::defaultCenter().post(kDeviceStoreDidAddDevice, this,
                                                  fnd::Value{{kDeviceStoreAddedDevice, fnd::Value(device->peerID())}});
    ov_saveDeviceList();
    ov_updateStoredDeviceList();
}

void LTDeviceStore::removeDevice(const std::shared_ptr<LTDevice>& device) {
    if (!device) {
        return;
    }
    std::erase(devices_, device->peerID());
    ov_saveDeviceList();
    ov_updateStoredDeviceList();
    // Posted last, so observers find the device gone from both lists. An ID that was not stored
    // erases nothing but still gets this far.
    fnd::NotificationCenter::defaultCenter().post(
        kDeviceStoreDidRemoveDevice, this, fnd::Value{{kDeviceStoreRemovedDevice, fnd::Value(device->peerID())}});
}

bool LTDeviceStore::containsDevice(const LTDevice& device) const {
    return indexOfDevice(device) != kNotFound;
}

int64_t LTDeviceStore::indexOfDevice(const LTDevice& device) const {
    const auto found = std::find(devices_.begin(), devices_.end(), device.peerID());
    // kNotFound is the largest int64_t, not a negative number, so a caller has to compare with it;
    // a test for "below zero" would take it for a position.
    return found == devices_.end() ? kNotFound : static_cast<int64_t>(found - devices_.begin());
}

std::shared_ptr<LTDevice> LTDeviceStore::deviceAtIndex(std::size_t index) const {
    return index < storedDevices_.size() ? storedDevices_[index] : nullptr;
}

void LTDeviceStore::cleanupAllDevices() {
    devices_.clear();
    ov_saveDeviceList();
    ov_updateStoredDeviceList();
}

// Replaces the list in memory instead of merging, so an entry whose save failed is lost here.
void LTDeviceStore::reloadDeviceStore() {
    devices_ = lt_deviceList();
    ov_updateStoredDeviceList();
}

// A value that is not an archived list of strings reads as no devices and stays as it is until the next change
// writes a good one: better to ask the user again than to trust half of a damaged list.
std::vector<std::string> LTDeviceStore::lt_deviceList() const {
    const fnd::Value stored = userDefaults_->object(kConnectedDevices);
    // Nothing saved yet is the normal first launch, so it is not logged.
    if (stored.isNull()) {
        return {};
    }
    const fnd::Data* data = stored.asData();
    if (!data) {
        fnd::Log::error(kLogComponent, "The paired-device list is not an archive; read as empty");
        return {};
    }
    fnd::Expected<fnd::Value> root = fnd::KeyedArchive::unarchivedValue(*data);
    // A failed unarchiving and a root of another type both end as a null array and share the error
    // below.
    const fnd::Array* array = root ? root->asArray() : nullptr;
    if (!array) {
        fnd::Log::error(kLogComponent, "The paired-device list does not read as a list; read as empty");
        return {};
    }
    std::vector<std::string> peers;
    peers.reserve(array->size());
    for (const fnd::Value& entry : *array) {
        const std::string* peer = entry.asString();
        if (!peer) {
            fnd::Log::error(kLogComponent, "The paired-device list holds something other than names; read as empty");
            return {};
        }
        // Keeps the first of any repeated names, so A, B, A loads as A, B and each ID has one
        // position.
        if (std::find(peers.begin(), peers.end(), *peer) == peers.end()) {
            peers.push_back(*peer);
        }
    }
    return peers;
}

void LTDeviceStore::ov_saveDeviceList() {
    fnd::Array array;
    array.reserve(devices_.size());
    for (const std::string& peer : devices_) {
        array.emplace_back(peer);
    }
    fnd::Expected<fnd::Data> data = fnd::KeyedArchive::archivedData(fnd::Value(std::move(array)));
    // On failure the change stays in memory while the defaults keep the former list.
    if (!data) {
        fnd::Log::error(kLogComponent,
                        "The paired-device list could not be archived: " + data.error().localizedDescription());
        return;
    }
    userDefaults_->setData(kConnectedDevices, *data);
    userDefaults_->synchronize();
}

// Builds new records each time, so a pointer fetched earlier stays valid but is no longer the one
// in the list. The caller's own device object is not kept either; its version gives way to
// kCompatibilityVersion.
void LTDeviceStore::ov_updateStoredDeviceList() {
    std::vector<std::shared_ptr<LTDevice>> records;
    records.reserve(devices_.size());
    for (const std::string& peer : devices_) {
        records.push_back(std::make_shared<LTDevice>(peer, kCompatibilityVersion));
    }
    storedDevices_ = std::move(records);
}
