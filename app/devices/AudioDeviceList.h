#pragma once

#include "app/devices/Device.h"

#include <vector>

// The computer's devices of one direction, in the system's order. A list is loaded once; a fresh view takes a
// fresh list.
class AudioDeviceList {
public:
    explicit AudioDeviceList(bool areInputs) : areInputs_(areInputs) {}

    // Keeps the devices with at least one channel in this direction, less the private aggregates (a process tap's
    // own aggregate is no device a user can choose).
    void loadDevices();

    const std::vector<Device>& devices() const { return devices_; }
    bool areInputs() const { return areInputs_; }

private:
    std::vector<Device> devices_;
    bool areInputs_ = false;
};
