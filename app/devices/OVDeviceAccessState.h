#pragma once

#include <cstdint>

// Whether system-wide enhancement can run: the driver and virtual device, and the user's permission to record.
enum class OVDeviceAccessState : int64_t {
    driverUnavailable = 0,
    microphoneDenied = 1,
    microphoneNotDetermined = 2,
    enabled = 3,
};

// The same values for the driver and the permission alone.
using OVSystemwideState = OVDeviceAccessState;
