/*
 * Answers the host's property calls for the box object and keeps its changeable state, the name
 * and the acquired flag, under stateMutex_. Initialize comes first: it keeps the host and takes
 * the flag from the host's storage. A set goes through SetPropertyData, which changes the state,
 * writes the flag back to storage and lists the changed addresses for its caller; a change on
 * another object, or one due later, goes through the global dispatch queue. HasProperty is the
 * gate for size and settability, while GetPropertyData has its own switch, so a new selector
 * belongs in both.
 */
#include "driver/LTAudioBox.h"

#include "driver/LTAudioDriverConstants.h"
#include "driver/LTPropertyData.h"
#include "platform/audio/hal/Properties.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"

using namespace hal;

namespace {

// The box has no light to blink: identifying it only reports, a little later, that it was asked.
constexpr double kIdentifyDelay = 2.0;

// The box names its changes only in this form, global scope and main element.
constexpr PropertyAddress global(PropertySelector selector) {
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

} // namespace

LTAudioBox& LTAudioBox::GetInstance() {
    static LTAudioBox instance;
    return instance;
}

// Runs at each load. The host is kept first because SetPropertyData later reaches the storage
// through Host().
void LTAudioBox::Initialize(PlugInHostRef host) {
    LTAudioDriverObject::Initialize(host);
    // The box counts as acquired unless storage says otherwise: a host without the callback, a
    // failed read or a stored value of another type all leave the device listed.
    bool acquired = true;
    fnd::Value stored;
    if (host != nullptr && host->CopyFromStorage != nullptr &&
        host->CopyFromStorage(host, kBoxAcquiredStorageKey, &stored) == kAudioHardwareNoError) {
        // SetPropertyData stores a boolean, but an integer is read too: 0 is not acquired, any
        // other number is.
        if (stored.isBool()) {
            acquired = stored.boolValue();
        } else if (stored.isInteger()) {
            acquired = stored.intValue() != 0;
        }
    }
    // Taken only after the storage call, so the host is not called under the lock here. The name
    // goes back to its constant, which is why a rename ends with the load.
    std::lock_guard lock(stateMutex_);
    acquired_ = acquired;
    name_ = kBoxName;
}

bool LTAudioBox::IsAcquired() const {
    std::lock_guard lock(stateMutex_);
    return acquired_;
}

// Looks at the selector alone; object id, scope and element make no difference.
bool LTAudioBox::HasProperty(ObjectID, int32_t, const PropertyAddress& address) const {
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioObjectPropertyName:
    case kAudioObjectPropertyModelName:
    case kAudioObjectPropertyManufacturer:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioObjectPropertyIdentify:
    case kAudioObjectPropertySerialNumber:
    case kAudioObjectPropertyFirmwareVersion:
    case kAudioBoxPropertyBoxUID:
    case kAudioBoxPropertyTransportType:
    case kAudioBoxPropertyHasAudio:
    case kAudioBoxPropertyHasVideo:
    case kAudioBoxPropertyHasMIDI:
    case kAudioBoxPropertyIsProtected:
    case kAudioBoxPropertyAcquired:
    case kAudioBoxPropertyAcquisitionFailed:
    case kAudioBoxPropertyDeviceList:
        return true;
    default:
        return false;
    }
}

// On an unknown selector outSettable is left as the caller had it.
OSStatus LTAudioBox::IsPropertySettable(ObjectID objectID, int32_t clientPID, const PropertyAddress& address,
                                        bool& outSettable) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    outSettable = address.selector == kAudioObjectPropertyName || address.selector == kAudioObjectPropertyIdentify ||
                  address.selector == kAudioBoxPropertyAcquired;
    return kAudioHardwareNoError;
}

OSStatus LTAudioBox::GetPropertyDataSize(ObjectID objectID, int32_t clientPID, const PropertyAddress& address, uint32_t,
                                         const void*, uint32_t& outSize) const {
    if (!HasProperty(objectID, clientPID, address)) {
        return kAudioHardwareUnknownPropertyError;
    }
    switch (address.selector) {
    case kAudioObjectPropertyName:
    case kAudioObjectPropertyModelName:
    case kAudioObjectPropertyManufacturer:
    case kAudioObjectPropertySerialNumber:
    case kAudioObjectPropertyFirmwareVersion:
    case kAudioBoxPropertyBoxUID:
        // Strings travel as a reference, so the size does not depend on the length of the text.
        outSize = kPlugInReferenceSize;
        break;
    case kAudioObjectPropertyOwnedObjects:
        outSize = 0;
        break;
    case kAudioBoxPropertyDeviceList:
        // Follows the same flag as the data. If the flag changes between the two calls, the
        // outSize of the data call is the one that counts.
        outSize = IsAcquired() ? sizeof(ObjectID) : 0;
        break;
    default:
        outSize = sizeof(uint32_t);
        break;
    }
    return kAudioHardwareNoError;
}

// Does not ask HasProperty first; the default case refuses what the switch does not know.
OSStatus LTAudioBox::GetPropertyData(ObjectID, int32_t, const PropertyAddress& address, uint32_t, const void*,
                                     uint32_t dataSize, uint32_t& outSize, void* outData) const {
    auto scalar = [&](uint32_t value) { return LTPropertyData::WriteScalar(value, dataSize, outSize, outData); };
    auto string = [&](std::string value) { return LTPropertyData::WriteValue(value, dataSize, outSize, outData); };
    switch (address.selector) {
    case kAudioObjectPropertyBaseClass:
        return scalar(kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return scalar(kAudioBoxClassID);
    case kAudioObjectPropertyOwner:
        return scalar(kObjectID_PlugIn);
    case kAudioObjectPropertyName: {
        // Copied under the lock and written out after it is released.
        std::string name;
        {
            std::lock_guard lock(stateMutex_);
            name = name_;
        }
        return string(name);
    }
    case kAudioObjectPropertyModelName:
        return string(kBoxModelName);
    case kAudioObjectPropertyManufacturer:
        return string(kManufacturerName);
    case kAudioObjectPropertyOwnedObjects:
        // The box owns nothing: the device names the plug-in as its owner, and the box only lists
        // it.
        outSize = 0;
        return kAudioHardwareNoError;
    case kAudioObjectPropertyIdentify:
        return scalar(0);
    case kAudioObjectPropertySerialNumber:
        return string(kBoxSerialNumber);
    case kAudioObjectPropertyFirmwareVersion:
        return string(kBoxFirmwareVersion);
    case kAudioBoxPropertyBoxUID:
        return string(kBoxUID);
    case kAudioBoxPropertyTransportType:
        return scalar(kAudioDeviceTransportTypeVirtual);
    case kAudioBoxPropertyHasAudio:
        return scalar(1);
    case kAudioBoxPropertyHasVideo:
    case kAudioBoxPropertyHasMIDI:
    case kAudioBoxPropertyIsProtected:
    case kAudioBoxPropertyAcquisitionFailed:
        return scalar(0);
    case kAudioBoxPropertyAcquired:
        return scalar(IsAcquired() ? 1 : 0);
    case kAudioBoxPropertyDeviceList: {
        const ObjectID device = kObjectID_Device;
        return LTPropertyData::WriteList(&device, IsAcquired() ? 1 : 0, dataSize, outSize, outData);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

// A refused set returns before any state or outChangedCount is touched.
OSStatus LTAudioBox::SetPropertyData(ObjectID, int32_t, const PropertyAddress& address, uint32_t, const void*,
                                     uint32_t dataSize, const void* data, uint32_t& outChangedCount,
                                     PropertyAddress outChanged[2]) {
    switch (address.selector) {
    case kAudioObjectPropertyName: {
        if (dataSize != kPlugInReferenceSize) {
            return kAudioHardwareBadPropertySizeError;
        }
        const fnd::Value* value = LTPropertyData::ReadValue(data, dataSize);
        // A number or any other value that is not a string is refused here, and the old name
        // stays.
        if (value == nullptr || !value->isString()) {
            return kAudioHardwareUnspecifiedError;
        }
        {
            std::lock_guard lock(stateMutex_);
            name_ = *value->asString();
        }
        // Reported even when the new name equals the old one.
        outChanged[outChangedCount++] = global(kAudioObjectPropertyName);
        return kAudioHardwareNoError;
    }
    case kAudioBoxPropertyAcquired: {
        uint32_t value = 0;
        if (OSStatus status = LTPropertyData::ReadScalar(data, dataSize, value); status != kAudioHardwareNoError) {
            return status;
        }
        // Any non-zero number acquires: 5 is kept, stored and read back as 1.
        const bool acquired = value != 0;
        {
            std::lock_guard lock(stateMutex_);
            // An unchanged flag ends here, with no write to storage and nothing to report.
            if (acquired == acquired_) {
                return kAudioHardwareNoError;
            }
            acquired_ = acquired;
            // Written while the lock is held, so that two sets at once reach the storage in the
            // same order as the flag and the next load finds the last one.
            if (PlugInHostRef host = Host(); host != nullptr && host->WriteToStorage != nullptr) {
                const fnd::Value stored(acquired);
                host->WriteToStorage(host, kBoxAcquiredStorageKey, &stored);
            }
        }
        // The device list is derived from the flag, so both change together. These two entries
        // fill outChanged.
        outChanged[outChangedCount++] = global(kAudioBoxPropertyAcquired);
        outChanged[outChangedCount++] = global(kAudioBoxPropertyDeviceList);
        // The plug-in's list depends on the flag too, but it belongs to another object and so is
        // reported separately, outside this call. Capturing this is sound because the box is a
        // static that lives until the process ends.
        fnd::DispatchQueue::global()->async(
            [this] { ReportChanges(kObjectID_PlugIn, {global(kAudioPlugInPropertyDeviceList)}); });
        return kAudioHardwareNoError;
    }
    case kAudioObjectPropertyIdentify: {
        // Read only so that a wrong size is refused; the number itself is not used.
        uint32_t value = 0;
        if (OSStatus status = LTPropertyData::ReadScalar(data, dataSize, value); status != kAudioHardwareNoError) {
            return status;
        }
        // The set returns at once and the report follows kIdentifyDelay seconds later.
        fnd::DispatchQueue::global()->after(
            kIdentifyDelay, [this] { ReportChanges(kObjectID_Box, {global(kAudioObjectPropertyIdentify)}); });
        return kAudioHardwareNoError;
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}
