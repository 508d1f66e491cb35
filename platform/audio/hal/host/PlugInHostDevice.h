#pragma once

#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInHost.h"
#include "platform/audio/hal/io/IOThread.h"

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
    std::unique_ptr<PlugInDeviceIO> io;
    std::unique_ptr<IOThread> thread;
};

} // namespace hal
