/*
 * Default refusals for the optional aggregate device and process tap calls. The create calls also
 * set the out id to the unknown object, so a caller is not left with a stale id.
 */
#include "platform/audio/hal/Backend.h"

namespace hal {

OSStatus Backend::createAggregateDevice(const fnd::Value&, ObjectID& outDevice) {
    outDevice = kAudioObjectUnknown;
    return kAudioHardwareUnsupportedOperationError;
}

OSStatus Backend::destroyAggregateDevice(ObjectID) {
    return kAudioHardwareUnsupportedOperationError;
}

OSStatus Backend::createProcessTap(const TapDescription&, ObjectID& outTap) {
    outTap = kAudioObjectUnknown;
    return kAudioHardwareUnsupportedOperationError;
}

OSStatus Backend::destroyProcessTap(ObjectID) {
    return kAudioHardwareUnsupportedOperationError;
}

} // namespace hal
