#pragma once

// What the files of PlugInHost share: the plug-in object's id, selector classes and the qualifier a driver receives.

#include "platform/audio/hal/PlugInInterface.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace hal::pluginhost {

// The plug-in object is the root of a driver's object tree.
inline constexpr ObjectID kPlugInObject = 1;
inline constexpr const char* kErrorDomain = "PlugInHostErrorDomain";

// Standard selectors whose values are handed out by reference, on every kind of object.
inline bool isStandardReference(PropertySelector selector) {
    switch (selector) {
    case kAudioObjectPropertyName:
    case kAudioObjectPropertyModelName:
    case kAudioObjectPropertyManufacturer:
    case kAudioObjectPropertySerialNumber:
    case kAudioObjectPropertyFirmwareVersion:
    case kAudioDevicePropertyDeviceUID:
    case kAudioDevicePropertyModelUID:
    case kAudioDevicePropertyIcon:
    case kAudioBoxPropertyBoxUID:
    case kAudioPlugInPropertyResourceBundle:
        return true;
    default:
        return false;
    }
}

// Selectors whose values are object ids, as lists or as one id.
inline bool isIDList(PropertySelector selector) {
    switch (selector) {
    case kAudioObjectPropertyOwnedObjects:
    case kAudioPlugInPropertyBoxList:
    case kAudioPlugInPropertyDeviceList:
    case kAudioBoxPropertyDeviceList:
    case kAudioDevicePropertyRelatedDevices:
    case kAudioDevicePropertyStreams:
    case kAudioObjectPropertyControlList:
        return true;
    default:
        return false;
    }
}

inline bool isSingleID(PropertySelector selector) {
    return selector == kAudioObjectPropertyOwner || selector == kAudioPlugInPropertyTranslateUIDToBox ||
           selector == kAudioPlugInPropertyTranslateUIDToDevice;
}

// Changes after which the host looks for objects it has not seen yet.
inline bool changesTree(PropertySelector selector) {
    return isIDList(selector) && selector != kAudioDevicePropertyRelatedDevices;
}

// A qualifier as the driver receives it: none, plain bytes, or a reference to the value.
struct Qualifier {
    uint32_t size = 0;
    const void* data = nullptr;
    const fnd::Value* reference = nullptr;
    uint8_t slot[kPlugInReferenceSize] = {};

    explicit Qualifier(const fnd::Value& value) {
        if (value.isNull()) {
            return;
        }
        if (const fnd::Data* bytes = value.asData()) {
            size = static_cast<uint32_t>(bytes->size());
            data = bytes->data();
            return;
        }
        reference = &value;
        std::memcpy(slot, &reference, sizeof(reference));
        size = kPlugInReferenceSize;
        data = slot;
    }
};

inline int32_t ownProcessID() {
    return static_cast<int32_t>(fnd::Process::currentProcessId());
}

inline std::string defaultApplicationID() {
    if (auto bundle = fnd::Bundle::main()) {
        if (std::string identifier = bundle->bundleIdentifier(); !identifier.empty()) {
            return identifier;
        }
    }
    return fnd::Paths::lastComponent(fnd::Process::executablePath());
}

} // namespace hal::pluginhost
