// Property calls: to the driver, translated both ways, and the properties the host answers itself.

#include "platform/audio/hal/host/PlugInHost.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/PropertyCopy.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/host/PlugInDeviceIO.h"
#include "platform/audio/hal/host/PlugInHostDevice.h"
#include "platform/audio/hal/host/PlugInHostSupport.h"
#include "platform/audio/hal/host/PlugInHostTable.h"
#include "platform/audio/hal/host/PlugInStorage.h"
#include "platform/audio/hal/io/IOPause.h"
#include "platform/audio/hal/io/IOThread.h"
#include "platform/audio/units/StreamDescription.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace hal {

using namespace pluginhost;

// ---- Properties the host answers itself.

bool PlugInHost::hostHas(const Device& device, const PropertyAddress& address) const {
    // Decides who answers: the property methods ask this before they turn to the driver, so a
    // selector accepted here hides the driver's own answer. A new case needs a matching one in
    // hostGet().
    switch (address.selector) {
    case kAudioDevicePropertyClockDomain:
        // With domain 0 the question goes on to the driver.
        return device.clockDomain.load(std::memory_order_acquire) != 0;
    case kAudioDevicePropertyDeviceName:
    case kAudioDevicePropertyBufferFrameSize:
    case kAudioDevicePropertyBufferFrameSizeRange:
        return true;
    case kAudioDevicePropertyStreamConfiguration:
        // For any other scope, the global one included, the driver is asked.
        return address.scope == kAudioObjectPropertyScopeInput || address.scope == kAudioObjectPropertyScopeOutput;
    default:
        return false;
    }
}

OSStatus PlugInHost::hostGet(const Device& device, const PropertyAddress& address, uint32_t& ioSize, void* outData) {
    switch (address.selector) {
    case kAudioDevicePropertyDeviceName: {
        fnd::Value name;
        driverGetValue(device.plugInID, {kAudioObjectPropertyName}, fnd::Value(), name);
        const std::string text = name.stringValue();
        if (outData == nullptr) {
            return kAudioHardwareIllegalOperationError;
        }
        if (ioSize == 0) {
            return kAudioHardwareBadPropertySizeError;
        }
        // A C string cut to the room given, always terminated.
        const uint32_t n = std::min(static_cast<uint32_t>(text.size() + 1), ioSize);
        // "Mixer" needs 6 bytes with its terminator. Given room for 4, "Mixe" is copied and its
        // last byte overwritten, which leaves "Mix" and an ioSize of 4. The check for 0 above
        // keeps n - 1 from wrapping around.
        std::memcpy(outData, text.c_str(), n);
        static_cast<char*>(outData)[n - 1] = '\0';
        ioSize = n;
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyClockDomain: {
        // Loaded again after hostHas(), so a domain cleared in between is returned as 0.
        const uint32_t domain = device.clockDomain.load(std::memory_order_acquire);
        return copyOut(&domain, sizeof(domain), ioSize, outData);
    }
    case kAudioDevicePropertyBufferFrameSize: {
        const uint32_t frames = device.bufferFrames;
        return copyOut(&frames, sizeof(frames), ioSize, outData);
    }
    case kAudioDevicePropertyBufferFrameSizeRange: {
        const ValueRange range{kMinimumBufferFrameSize, kMaximumBufferFrameSize};
        return copyOut(&range, sizeof(range), ioSize, outData);
    }
    case kAudioDevicePropertyStreamConfiguration: {
        std::vector<uint32_t> channels;
        // One entry per stream in the driver's order; a stream whose format cannot be read is left
        // out. hostHas() has already limited the scope to input or output.
        for (ObjectID stream : streamsOf(device.plugInID, address.scope)) {
            au::StreamDescription format;
            if (driverGet(stream, {kAudioStreamPropertyVirtualFormat}, format)) {
                channels.push_back(format.channelsPerFrame);
            }
        }
        const auto bytes = StreamConfiguration(channels).toBytes();
        return copyOut(bytes.data(), static_cast<uint32_t>(bytes.size()), ioSize, outData);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus PlugInHost::hostSet(Device& device, const PropertyAddress& address, uint32_t size, const void* data) {
    // The buffer size is the only host property that can be written, which matches what
    // isPropertySettable() reports.
    if (address.selector != kAudioDevicePropertyBufferFrameSize) {
        return kAudioHardwareIllegalOperationError;
    }
    uint32_t frames = 0;
    if (data == nullptr || size != sizeof(frames)) {
        return kAudioHardwareBadPropertySizeError;
    }
    std::memcpy(&frames, data, sizeof(frames));
    // Both limits are allowed values, the same pair that the range property hands out.
    if (frames < kMinimumBufferFrameSize || frames > kMaximumBufferFrameSize) {
        return kAudioHardwareIllegalOperationError;
    }
    // Tested before the pause is taken and before the comparison below, so when current() is set
    // even an unchanged size is refused.
    if (PlugInDeviceIO::current() != nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    // An unchanged size costs no pause in the I/O and sends no notification.
    if (frames == device.bufferFrames) {
        return kAudioHardwareNoError;
    }
    {
        // refreshLayout() requires paused I/O, and it copies bufferFrames into the layout, so the
        // new size has to be stored first. The braces end the pause before report() is called.
        IOPause pause(gate_);
        device.bufferFrames = frames;
        refreshLayout(device);
    }
    report(device.id, {{kAudioDevicePropertyBufferFrameSize}});
    return kAudioHardwareNoError;
}

// Answers for the system object by asking the driver's plug-in object. A null outData with the
// device list asks for the size only, which is how getPropertyDataSize() calls it.
OSStatus PlugInHost::systemGet(const PropertyAddress& address, const fnd::Value& qualifier, uint32_t& ioSize,
                               void* outData) {
    if (address.selector == kAudioHardwarePropertyDevices) {
        std::vector<ObjectID> devices(16);
        uint32_t size = static_cast<uint32_t>(devices.size() * sizeof(ObjectID));
        if (driverGetBytes(kPlugInObject, {kAudioPlugInPropertyDeviceList}, fnd::Value(), size, devices.data()) !=
            kAudioHardwareNoError) {
            // A failed read counts as an empty list, so the caller gets success with no devices.
            size = 0;
        }
        // Translated before any size is reported, so devices without a device-layer id are not
        // counted.
        translateIDs(kAudioPlugInPropertyDeviceList, size, devices.data());
        if (outData == nullptr) {
            ioSize = size;
            return kAudioHardwareNoError;
        }
        // Rounds the caller's room down to whole ids. With 4-byte ids, room for 10 bytes and three
        // devices, 10 becomes 8 and two ids are copied.
        ioSize =
            std::min(ioSize / static_cast<uint32_t>(sizeof(ObjectID)) * static_cast<uint32_t>(sizeof(ObjectID)), size);
        std::memcpy(outData, devices.data(), ioSize);
        return kAudioHardwareNoError;
    }
    if (address.selector == kAudioHardwarePropertyTranslateUIDToDevice ||
        address.selector == kAudioHardwarePropertyDeviceForUID) {
        ObjectID found = kAudioObjectUnknown;
        uint32_t size = sizeof(found);
        // The qualifier, which carries the UID, goes to the driver as it came. A failed call or an
        // answer of the wrong size is turned into kAudioObjectUnknown, so the caller receives that
        // id and not the driver's error.
        if (driverGetBytes(kPlugInObject, {kAudioPlugInPropertyTranslateUIDToDevice}, qualifier, size, &found) !=
                kAudioHardwareNoError ||
            size != sizeof(found)) {
            found = kAudioObjectUnknown;
        }
        translateIDs(kAudioPlugInPropertyTranslateUIDToDevice, size, &found);
        return copyOut(&found, sizeof(found), ioSize, outData);
    }
    return kAudioHardwareUnknownPropertyError;
}

// ---- Backend: properties.

bool PlugInHost::hasProperty(ObjectID id, const PropertyAddress& address) {
    // The system object gets false here even for the selectors systemGet() answers.
    if (id == kAudioObjectSystemObject) {
        return false;
    }
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return false;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        return true;
    }
    return (*plugIn_.driver)->HasProperty(plugIn_.driver, object, ownProcessID(), &address);
}

OSStatus PlugInHost::isPropertySettable(ObjectID id, const PropertyAddress& address, bool& outSettable) {
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        // outSettable is written only when the call succeeds, here as well as in the driver's
        // branch below.
        outSettable = address.selector == kAudioDevicePropertyBufferFrameSize;
        return kAudioHardwareNoError;
    }
    bool settable = false;
    OSStatus status =
        (*plugIn_.driver)->IsPropertySettable(plugIn_.driver, object, ownProcessID(), &address, &settable);
    if (status == kAudioHardwareNoError) {
        outSettable = settable;
    }
    return status;
}

OSStatus PlugInHost::getPropertyDataSize(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                         uint32_t& outSize) {
    if (id == kAudioObjectSystemObject) {
        // Of the system object's properties only the device list has a size here; the UID lookups
        // are answered by getPropertyData() alone.
        if (address.selector != kAudioHardwarePropertyDevices) {
            return kAudioHardwareUnknownPropertyError;
        }
        return systemGet(address, qualifier, outSize, nullptr);
    }
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        // hostGet() has no way to give just a size, so the value is built in scratch room and only
        // its length is kept.
        std::vector<uint8_t> room(StreamConfiguration::byteSize(8) + 256);
        uint32_t size = static_cast<uint32_t>(room.size());
        OSStatus status = hostGet(*device, address, size, room.data());
        if (status == kAudioHardwareNoError) {
            outSize = size;
        }
        return status;
    }
    Qualifier q(qualifier);
    uint32_t size = 0;
    // This is the driver's own size, before translation. getPropertyData() can return less: if the
    // driver announces 12 bytes for three 4-byte ids and one has no device-layer id, 8 bytes come
    // back. Callers should go by the size returned with the data.
    OSStatus status =
        (*plugIn_.driver)->GetPropertyDataSize(plugIn_.driver, object, ownProcessID(), &address, q.size, q.data, &size);
    if (status == kAudioHardwareNoError) {
        outSize = size;
    }
    return status;
}

OSStatus PlugInHost::getPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                     uint32_t& ioSize, void* outData) {
    if (id == kAudioObjectSystemObject) {
        // A null buffer is refused here because systemGet() would take it for a size query.
        return outData == nullptr ? kAudioHardwareIllegalOperationError
                                  : systemGet(address, qualifier, ioSize, outData);
    }
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        return hostGet(*device, address, ioSize, outData);
    }
    // Reference values are served by getPropertyValue() only; as bytes the caller would be handed
    // a raw pointer. The host's own properties are tested first and do travel as bytes.
    if (isReference(address.selector)) {
        return kAudioHardwareIllegalOperationError;
    }
    OSStatus status = driverGetBytes(object, address, qualifier, ioSize, outData);
    if (status == kAudioHardwareNoError) {
        // Translated only after success, since a failed call leaves no ids in the buffer to rely
        // on.
        translateIDs(address.selector, ioSize, outData);
    }
    return status;
}

OSStatus PlugInHost::getPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                      fnd::Value& outValue) {
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        // An unmapped id is a bad object, but the system object does exist and merely has no
        // properties of this kind.
        return id == kAudioObjectSystemObject ? kAudioHardwareUnknownPropertyError : kAudioHardwareBadObjectError;
    }
    // The mirror image of the test in getPropertyData(): host properties and plain driver values
    // are refused here, so each selector is readable through just one of the two calls.
    if (auto device = deviceFor(id); (device && hostHas(*device, address)) || !isReference(address.selector)) {
        return kAudioHardwareIllegalOperationError;
    }
    return driverGetValue(object, address, qualifier, outValue);
}

OSStatus PlugInHost::setPropertyData(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                     uint32_t size, const void* data) {
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return id == kAudioObjectSystemObject ? kAudioHardwareUnknownPropertyError : kAudioHardwareBadObjectError;
    }
    if (auto device = deviceFor(id); device && hostHas(*device, address)) {
        // Once hostHas() accepts the selector the driver is not told of the write, even when
        // hostSet() refuses it.
        return hostSet(*device, address, size, data);
    }
    if (isReference(address.selector)) {
        // Bytes are never taken for a reference; a size too small for one still gets the driver's own answer.
        if (size >= kPlugInReferenceSize) {
            return kAudioHardwareIllegalOperationError;
        }
        // The size goes on unchanged but the pointer does not, so the driver has no bytes to
        // mistake for an address.
        data = nullptr;
    }
    Qualifier q(qualifier);
    return (*plugIn_.driver)
        ->SetPropertyData(plugIn_.driver, object, ownProcessID(), &address, q.size, q.data, size, data);
}

OSStatus PlugInHost::setPropertyValue(ObjectID id, const PropertyAddress& address, const fnd::Value& qualifier,
                                      const fnd::Value& value) {
    const ObjectID object = plugInObjectID(id);
    if (object == kAudioObjectUnknown) {
        return id == kAudioObjectSystemObject ? kAudioHardwareUnknownPropertyError : kAudioHardwareBadObjectError;
    }
    // Only reference properties of the driver are set this way; everything else has to come
    // through setPropertyData().
    if (auto device = deviceFor(id); (device && hostHas(*device, address)) || !isReference(address.selector)) {
        return kAudioHardwareIllegalOperationError;
    }
    // The driver receives the address of the caller's value inside the slot, not a copy. The slot
    // is a local array, so its address is good only until the driver's call returns.
    const fnd::Value* reference = &value;
    uint8_t slot[kPlugInReferenceSize] = {};
    std::memcpy(slot, &reference, sizeof(reference));
    Qualifier q(qualifier);
    return (*plugIn_.driver)
        ->SetPropertyData(plugIn_.driver, object, ownProcessID(), &address, q.size, q.data, kPlugInReferenceSize, slot);
}

} // namespace hal
