#pragma once

#include "platform/audio/hal/Types.h"

#include <cstdint>

namespace hal {

// Copies a fixed-size property value into a caller's buffer the way every property get answers: no buffer is an
// illegal operation, a buffer smaller than the value a size error, and ioSize becomes the size written.
OSStatus copyOut(const void* value, uint32_t valueSize, uint32_t& ioSize, void* outData);

} // namespace hal
