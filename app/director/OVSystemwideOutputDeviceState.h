#pragma once

#include <cstdint>

// Whether system-wide playback can use an output device, and why not.
enum class OVSystemwideOutputDeviceState : int64_t {
    usable = 0,
    airPlay = 1,
    faceTime = 2,
    // Another application's virtual output device is chosen and the user has not allowed switching away from it.
    unsupportedDriver = 3,
};
