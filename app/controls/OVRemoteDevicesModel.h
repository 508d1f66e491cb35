#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The list of paired phones as the remote-control settings show it, by row. This stands in for the remote service's
// paired-device store until that service is built here: it keeps the phones in store order itself. The real model
// derives from it and answers from the store.
class OVRemoteDevicesModel {
public:
    struct StoredDevice {
        std::string displayName;
        std::string peerID;
    };

    OVRemoteDevicesModel() = default;
    explicit OVRemoteDevicesModel(std::vector<StoredDevice> devices) : devices_(std::move(devices)) {}
    virtual ~OVRemoteDevicesModel() = default;

    virtual size_t count() const { return devices_.size(); }
    // Empty for a row with no stored phone.
    virtual std::string displayName(int index) const;
    // Removes the stored phone at the row; a row with no stored phone removes nothing.
    virtual void forgetDevice(int index);

private:
    std::vector<StoredDevice> devices_;
};
