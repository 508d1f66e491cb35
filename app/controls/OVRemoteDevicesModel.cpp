/*
 * Looks up and erases paired phones by row, testing the signed row before casting it, so a
 * negative or past-the-end row touches nothing.
 */
#include "app/controls/OVRemoteDevicesModel.h"

std::string OVRemoteDevicesModel::displayName(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= devices_.size()) {
        return {};
    }
    return devices_[static_cast<size_t>(index)].displayName;
}

void OVRemoteDevicesModel::forgetDevice(int index) {
    if (index < 0 || static_cast<size_t>(index) >= devices_.size()) {
        return;
    }
    devices_.erase(devices_.begin() + index);
}
