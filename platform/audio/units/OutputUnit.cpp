/*
 * Passes input bus 0 through to output bus 0 and keeps a running flag that can be read as a
 * property. The flag does not gate rendering: renderBus never looks at it, so a stopped unit still
 * passes audio when pulled.
 */
#include "platform/audio/units/OutputUnit.h"

namespace au {

OutputUnit::OutputUnit(const ComponentDescription& description, uint32_t inputBuses, uint32_t outputBuses)
    : AudioUnit(description, inputBuses, outputBuses) {}

OSStatus OutputUnit::start() {
    // start needs an initialized unit and leaves the flag alone otherwise; stop has no such
    // condition and may be repeated.
    if (!isInitialized()) {
        return kErrUninitialized;
    }
    setRunning(true);
    return kNoErr;
}

OSStatus OutputUnit::stop() {
    setRunning(false);
    return kNoErr;
}

// real-time
OSStatus OutputUnit::renderBus(uint32_t&, const TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                               BufferList& out) noexcept {
    if (bus != 0) {
        return kErrInvalidElement;
    }
    return renderInputPassThrough(timeStamp, frames, out);
}

OSStatus OutputUnit::ownPropertyInfo(PropertyId id, Scope scope, Element, uint32_t& size, bool& writable) {
    if (id != kPropertyOutputIsRunning) {
        return kErrInvalidProperty;
    }
    if (scope != kScopeGlobal) {
        return kErrInvalidScope;
    }
    size = sizeof(uint32_t);
    writable = false;
    return kNoErr;
}

OSStatus OutputUnit::ownGetProperty(PropertyId id, Scope scope, Element, void* data, uint32_t& size) {
    if (id != kPropertyOutputIsRunning) {
        return kErrInvalidProperty;
    }
    if (scope != kScopeGlobal) {
        return kErrInvalidScope;
    }
    // size is the caller's capacity on entry and the bytes written on return.
    if (!data || size < sizeof(uint32_t)) {
        return kErrParam;
    }
    *static_cast<uint32_t*>(data) = isRunning() ? 1 : 0;
    size = sizeof(uint32_t);
    return kNoErr;
}

} // namespace au
