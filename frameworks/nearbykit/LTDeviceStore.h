#pragma once

#include "frameworks/nearbykit/LTDevice.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class UserDefaults;
}

// The phones this computer has accepted, kept across launches as a keyed archive of their peer IDs under
// "ConnectedDevicesPeerId", the most recently added first. Only peer IDs are stored, so records rebuilt from the
// store carry version "1.5". Every change is written and synchronized before the call returns.
//
// Notifications ("DeviceStoreDidAddDevice", "DeviceStoreDidRemoveDevice") go to the default centre on the calling
// thread with the store as object and the device's peer ID (a string) under "DeviceStoreAddedDevice" or
// "DeviceStoreRemovedDevice". Main thread only.
class LTDeviceStore {
public:
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    // The standard user defaults.
    LTDeviceStore();
    // The user defaults of a suite; an empty name is the standard store.
    explicit LTDeviceStore(const std::string& suiteName);
    LTDeviceStore(const LTDeviceStore&) = delete;
    LTDeviceStore& operator=(const LTDeviceStore&) = delete;

    // Moves the device to the front (adding it when new), posts, then saves.
    void addDevice(const std::shared_ptr<LTDevice>& device);
    // Removes it, saves, then posts, also when it was not stored.
    void removeDevice(const std::shared_ptr<LTDevice>& device);
    bool containsDevice(const LTDevice& device) const;
    // Position in devices(), or kNotFound.
    int64_t indexOfDevice(const LTDevice& device) const;
    // index must be below storedDevices().size().
    std::shared_ptr<LTDevice> deviceAtIndex(std::size_t index) const;

    // Peer IDs, newest first.
    const std::vector<std::string>& devices() const { return devices_; }
    // One record per entry of devices(), same order.
    const std::vector<std::shared_ptr<LTDevice>>& storedDevices() const { return storedDevices_; }

    // Empties the list and saves; posts nothing.
    void cleanupAllDevices();
    // Reads the list again (another process may have written it).
    void reloadDeviceStore();

private:
    std::vector<std::string> lt_deviceList() const;
    void ov_saveDeviceList();
    void ov_updateStoredDeviceList();

    std::shared_ptr<fnd::UserDefaults> userDefaults_;
    std::vector<std::string> devices_;
    std::vector<std::shared_ptr<LTDevice>> storedDevices_;
};
