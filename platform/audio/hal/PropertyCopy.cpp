/*
 * Checks for a buffer first and its size second, and touches neither ioSize nor outData unless
 * both checks pass.
 */
#include "platform/audio/hal/PropertyCopy.h"

#include <cstring>

namespace hal {

OSStatus copyOut(const void* value, uint32_t valueSize, uint32_t& ioSize, void* outData) {
    if (outData == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    if (ioSize < valueSize) {
        return kAudioHardwareBadPropertySizeError;
    }
    std::memcpy(outData, value, valueSize);
    ioSize = valueSize;
    return kAudioHardwareNoError;
}

} // namespace hal
