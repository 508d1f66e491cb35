/*
 * Answers the property calls made on the plug-in object, the root of the driver's object tree. A
 * caller can test a selector with HasProperty, learn the room it needs from GetPropertyDataSize
 * and then have GetPropertyData fill a buffer through LTPropertyData. No state is kept here: the
 * lists are built at each call from the box's acquired state, so the device comes and goes with
 * it. The other answers rest on constants and, for the translations, on the caller's qualifier.
 */
#include "driver/LTAudioPlugin.h"

#include "driver/LTAudioBox.h"
#include "driver/LTAudioDriverConstants.h"
#include "driver/LTPropertyData.h"
#include "platform/audio/hal/Properties.h"

#include <vector>

using namespace hal;

namespace {

// The box is owned whether acquired or not; the device joins it only while the box is acquired.
// That makes two ids, 8 bytes, or one id, 4 bytes.
std::vector<ObjectID> ownedObjects() {
    if (LTAudioBox::GetInstance().IsAcquired()) {
        return {kObjectID_Box, kObjectID_Device};
    }
    return {kObjectID_Box};
}

std::vector<ObjectID> deviceList() {
    if (LTAudioBox::GetInstance().IsAcquired()) {
        return {kObjectID_Device};
    }
    // An empty list is a valid answer: its size is 0 bytes, with a success code.
    return {};
}

// The translations take one string by reference as qualifier.
OSStatus translate(uint32_t qualifierSize, const void* qualifier, const char* uid, ObjectID match, uint32_t dataSize,
                   uint32_t& outSize, void* outData) {
    // A malformed qualifier is an error, unlike an unknown UID, which gets kAudioObjectUnknown as
    // a regular answer.
    if (qualifierSize != kPlugInReferenceSize || qualifier == nullptr) {
        return kAudioHardwareBadPropertySizeError;
    }
    const fnd::Value* value = LTPropertyData::ReadValue(qualifier, qualifierSize);
    const std::string* text = value ? value->asString() : nullptr;
    // A missing value, one that isn't a string and a different UID end in the same answer. The
    // acquired state plays no part, so the device's UID translates even while deviceList() is
    // empty.
    const ObjectID answer = text != nullptr && *text == uid ? match : kAudioObjectUnknown;
    return LTPropertyData::WriteScalar(answer, dataSize, outSize, outData);
}

} // namespace

LTAudioPlugin& LTAudioPlugin::GetInstance() {
    static LTAudioPlugin instance;
    return instance;
}

// Only the selector decides; object, scope and element are ignored. A selector added here also
// needs a case in GetPropertyDataSize and GetPropertyData, or the object would claim a property it
// then refuses.
bool LTAudioPlugin::HasProperty(ObjectID, int32_t, const PropertyAddress& address) const {
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioObjectPropertyManufacturer:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioPlugInPropertyBoxList:
    case kAudioPlugInPropertyDeviceList:
    case kAudioPlugInPropertyTranslateUIDToBox:
    case kAudioPlugInPropertyTranslateUIDToDevice:
    case kAudioPlugInPropertyResourceBundle:
        return true;
    default:
        return false;
    }
}

OSStatus LTAudioPlugin::IsPropertySettable(ObjectID objectID, int32_t clientPID, const PropertyAddress& address,
                                           bool& outSettable) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    // Reached only for selectors HasProperty knows, and all of them are read-only.
    outSettable = false;
    return kAudioHardwareNoError;
}

OSStatus LTAudioPlugin::GetPropertyDataSize(ObjectID, int32_t, const PropertyAddress& address, uint32_t, const void*,
                                            uint32_t& outSize) const {
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioPlugInPropertyBoxList:
    case kAudioPlugInPropertyTranslateUIDToBox:
    case kAudioPlugInPropertyTranslateUIDToDevice:
        outSize = sizeof(uint32_t);
        return kAudioHardwareNoError;
    case kAudioObjectPropertyManufacturer:
    case kAudioPlugInPropertyResourceBundle:
        outSize = kPlugInReferenceSize;
        return kAudioHardwareNoError;
    case kAudioObjectPropertyOwnedObjects:
        // The box may change state between this call and the get, which builds the list anew, so
        // the size holds only for the moment.
        outSize = static_cast<uint32_t>(ownedObjects().size() * sizeof(ObjectID));
        return kAudioHardwareNoError;
    case kAudioPlugInPropertyDeviceList:
        outSize = static_cast<uint32_t>(deviceList().size() * sizeof(ObjectID));
        return kAudioHardwareNoError;
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus LTAudioPlugin::GetPropertyData(ObjectID, int32_t, const PropertyAddress& address, uint32_t qualifierSize,
                                        const void* qualifier, uint32_t dataSize, uint32_t& outSize,
                                        void* outData) const {
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
        return LTPropertyData::WriteScalar(kAudioObjectClassID, dataSize, outSize, outData);
    case kAudioObjectPropertyClass:
        return LTPropertyData::WriteScalar(kAudioPlugInClassID, dataSize, outSize, outData);
    case kAudioObjectPropertyOwner:
        return LTPropertyData::WriteScalar(kAudioObjectUnknown, dataSize, outSize, outData);
    case kAudioObjectPropertyManufacturer:
        return LTPropertyData::WriteValue(kManufacturerName, dataSize, outSize, outData);
    case kAudioObjectPropertyOwnedObjects: {
        // Pointer and count come from one list that lives until the write is done; two calls could
        // see different box states.
        const auto owned = ownedObjects();
        return LTPropertyData::WriteList(owned.data(), owned.size(), dataSize, outSize, outData);
    }
    case kAudioPlugInPropertyBoxList: {
        const ObjectID box = kObjectID_Box;
        return LTPropertyData::WriteList(&box, 1, dataSize, outSize, outData);
    }
    case kAudioPlugInPropertyDeviceList: {
        const auto devices = deviceList();
        return LTPropertyData::WriteList(devices.data(), devices.size(), dataSize, outSize, outData);
    }
    case kAudioPlugInPropertyTranslateUIDToBox:
        return translate(qualifierSize, qualifier, kBoxUID, kObjectID_Box, dataSize, outSize, outData);
    case kAudioPlugInPropertyTranslateUIDToDevice:
        return translate(qualifierSize, qualifier, kDeviceUID, kObjectID_Device, dataSize, outSize, outData);
    case kAudioPlugInPropertyResourceBundle:
        return LTPropertyData::WriteValue("", dataSize, outSize, outData);
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

// Refuses known selectors too, in line with IsPropertySettable, and leaves the changed count as
// the caller set it.
OSStatus LTAudioPlugin::SetPropertyData(ObjectID, int32_t, const PropertyAddress&, uint32_t, const void*, uint32_t,
                                        const void*, uint32_t&, PropertyAddress[2]) {
    return kAudioHardwareUnknownPropertyError;
}
