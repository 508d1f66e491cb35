#pragma once

#include "platform/audio/hal/Types.h"

#include <cstdint>

namespace hal {

// The channels of all of a device's streams in one scope (the sum over the buffers of its stream configuration),
// read through System::shared(); 0 when the device cannot say. Main thread: it queries the device.
uint32_t streamChannelCount(ObjectID device, PropertyScope scope);

} // namespace hal
