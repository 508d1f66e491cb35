#pragma once

#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/host/PlugInIOThread.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace hal {

// A device of the driver, as the host runs it.
struct PlugInHost::Device {
    ObjectID plugInID = kAudioObjectUnknown;
    ObjectID id = kAudioObjectUnknown;
    uint32_t bufferFrames = 512;
    uint32_t ringFrames = 0;
    uint32_t ownClient = 0;
    // Paced: the clock domain of the source of frames, which the device answers for 'clkd' when it is not 0.
    std::atomic<uint32_t> clockDomain{0};
    std::unique_ptr<PlugInDeviceIO> io;
    // Real-time mode: made when the device first starts, kept until the host leaves the device layer.
    std::unique_ptr<PlugInIOThread> thread;
};

} // namespace hal
