/*
 * Presents the audio driver to its host as a C table of function pointers, which the factory at
 * the end hands out by reference. Every table entry compares the driver reference with the one
 * static reference, then answers itself or forwards to a singleton: property calls go by object
 * id, IO calls to the device, client calls to the clients controller. The state kept here is the
 * host pointer, the reference count and one mutex, which guards the count and the switch to a new
 * sample rate. Initialize stores the host; until then no change notifications are sent from here.
 */
#include "driver/LTAudioDriver.h"

#include "driver/LTActiveClientsList.h"
#include "driver/LTAudioBox.h"
#include "driver/LTAudioControl.h"
#include "driver/LTAudioDevice.h"
#include "driver/LTAudioDriverConstants.h"
#include "driver/LTAudioDriverMutex.h"
#include "driver/LTAudioPlugin.h"
#include "driver/LTAudioStream.h"
#include "driver/LTClient.h"
#include "driver/LTClientsController.h"
#include "driver/LTDriverConfig.h"

#include <limits>
#include <mutex>

using namespace hal;

namespace {

// Declared ahead because the table below takes the address of each entry before its definition.
// The definitions must stay in this unnamed namespace, or they would be different functions from
// the ones the table names.
PlugInHResult LTAudio_QueryInterface(void* driver, PlugInUUID interfaceID, void** outInterface);
PlugInRefCount LTAudio_AddRef(void* driver);
PlugInRefCount LTAudio_Release(void* driver);
OSStatus LTAudio_Initialize(PlugInDriverRef driver, PlugInHostRef host);
OSStatus LTAudio_CreateDevice(PlugInDriverRef driver, const fnd::Value* description, const PlugInClientInfo* clientInfo,
                              ObjectID* outDeviceObjectID);
OSStatus LTAudio_DestroyDevice(PlugInDriverRef driver, ObjectID deviceObjectID);
OSStatus LTAudio_AddDeviceClient(PlugInDriverRef driver, ObjectID deviceObjectID, const PlugInClientInfo* clientInfo);
OSStatus LTAudio_RemoveDeviceClient(PlugInDriverRef driver, ObjectID deviceObjectID,
                                    const PlugInClientInfo* clientInfo);
OSStatus LTAudio_PerformDeviceConfigurationChange(PlugInDriverRef driver, ObjectID deviceObjectID,
                                                  uint64_t changeAction, void* changeInfo);
OSStatus LTAudio_AbortDeviceConfigurationChange(PlugInDriverRef driver, ObjectID deviceObjectID, uint64_t changeAction,
                                                void* changeInfo);
bool LTAudio_HasProperty(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID, const PropertyAddress* address);
OSStatus LTAudio_IsPropertySettable(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID,
                                    const PropertyAddress* address, bool* outIsSettable);
OSStatus LTAudio_GetPropertyDataSize(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID,
                                     const PropertyAddress* address, uint32_t qualifierDataSize,
                                     const void* qualifierData, uint32_t* outDataSize);
OSStatus LTAudio_GetPropertyData(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID,
                                 const PropertyAddress* address, uint32_t qualifierDataSize, const void* qualifierData,
                                 uint32_t dataSize, uint32_t* outDataSize, void* outData);
OSStatus LTAudio_SetPropertyData(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID,
                                 const PropertyAddress* address, uint32_t qualifierDataSize, const void* qualifierData,
                                 uint32_t dataSize, const void* data);
OSStatus LTAudio_StartIO(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID);
OSStatus LTAudio_StopIO(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID);
OSStatus LTAudio_GetZeroTimeStamp(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                  double* outSampleTime, uint64_t* outHostTime, uint64_t* outSeed);
OSStatus LTAudio_WillDoIOOperation(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                   uint32_t operationID, bool* outWillDo, bool* outWillDoInPlace);
OSStatus LTAudio_BeginIOOperation(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                  uint32_t operationID, uint32_t ioBufferFrameSize,
                                  const PlugInIOCycleInfo* ioCycleInfo);
OSStatus LTAudio_DoIOOperation(PlugInDriverRef driver, ObjectID deviceObjectID, ObjectID streamObjectID,
                               uint32_t clientID, uint32_t operationID, uint32_t ioBufferFrameSize,
                               const PlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer, void* ioSecondaryBuffer);
OSStatus LTAudio_EndIOOperation(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                uint32_t operationID, uint32_t ioBufferFrameSize, const PlugInIOCycleInfo* ioCycleInfo);

// The table and the pointer to it are static data; the driver reference is the pointer's address.
PlugInDriverInterface gInterface = {
    nullptr,
    LTAudio_QueryInterface,
    LTAudio_AddRef,
    LTAudio_Release,
    LTAudio_Initialize,
    LTAudio_CreateDevice,
    LTAudio_DestroyDevice,
    LTAudio_AddDeviceClient,
    LTAudio_RemoveDeviceClient,
    LTAudio_PerformDeviceConfigurationChange,
    LTAudio_AbortDeviceConfigurationChange,
    LTAudio_HasProperty,
    LTAudio_IsPropertySettable,
    LTAudio_GetPropertyDataSize,
    LTAudio_GetPropertyData,
    LTAudio_SetPropertyData,
    LTAudio_StartIO,
    LTAudio_StopIO,
    LTAudio_GetZeroTimeStamp,
    LTAudio_WillDoIOOperation,
    LTAudio_BeginIOOperation,
    LTAudio_DoIOOperation,
    LTAudio_EndIOOperation,
};
// The table is filled by position, so its order has to match PlugInDriverInterface. The compiler
// can't catch a swap of entries with equal signatures, such as StartIO and StopIO or AddRef and
// Release. The extra pointer gives callers the COM layout: they dereference the reference once to
// reach the table and then pick an entry.
PlugInDriverInterface* gInterfacePointer = &gInterface;
// QueryInterface and the factory hand out this same value, and isOurs compares against it, so
// there is one driver identity for the life of the process.
const PlugInDriverRef gDriverRef = &gInterfacePointer;

// Null until Initialize accepts a host. Both places that notify test this pointer and its
// PropertiesChanged member before calling.
PlugInHostRef gHost = nullptr;
// Read and changed under entryMutex. It starts at 0 and the factory does not raise it, so the
// first successful QueryInterface brings it to 1.
uint32_t gRefCount = 0;

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// an entry can take the lock without relying on the order of static initialisation.
LTAudioDriverMutex& entryMutex() {
    static LTAudioDriverMutex mutex;
    return mutex;
}

// Compares addresses and never dereferences, so a null or foreign pointer is simply refused.
// Taking void* lets it serve both the COM entries and those with a typed reference.
bool isOurs(const void* driver) {
    return driver == gDriverRef;
}

// The object that answers for an id, or nullptr outside 1..9.
LTAudioDriverObject* objectFor(ObjectID objectID) {
    // Several ids share one singleton: both streams lead to LTAudioStream, and the four mute and
    // volume ids to LTAudioControl. That is why callers pass objectID again in the forwarded call;
    // without it the object could not tell which of its ids was meant. The pointer is borrowed
    // from the singleton, so callers don't free it.
    switch (objectID) {
    case kObjectID_PlugIn:
        return &LTAudioPlugin::GetInstance();
    case kObjectID_Box:
        return &LTAudioBox::GetInstance();
    case kObjectID_Device:
        return &LTAudioDevice::GetInstance();
    case kObjectID_Stream_Input:
    case kObjectID_Stream_Output:
        return &LTAudioStream::GetInstance();
    case kObjectID_Mute_Input:
    case kObjectID_Volume_Output_Left:
    case kObjectID_Volume_Output_Right:
    case kObjectID_Mute_Output:
        return &LTAudioControl::GetInstance();
    default:
        return nullptr;
    }
}

// The interface speaks in its own result codes, not in the device layer's: whatever it cannot answer is "no such
// interface".
PlugInHResult LTAudio_QueryInterface(void* driver, PlugInUUID interfaceID, void** outInterface) {
    if (!isOurs(driver) || outInterface == nullptr) {
        return kPlugInNoInterface;
    }
    // Both accepted ids yield the same pointer, since the driver table begins with the IUnknown
    // entries. On refusal the count and *outInterface stay untouched.
    if (interfaceID != kPlugInIUnknownUUID && interfaceID != kPlugInDriverInterfaceUUID) {
        return kPlugInNoInterface;
    }
    {
        std::lock_guard lock(entryMutex());
        // The count sticks at its maximum: at 4294967295 another reference leaves it there, where
        // a plain increment would wrap to 0 and look like no references at all.
        if (gRefCount != std::numeric_limits<uint32_t>::max()) {
            ++gRefCount;
        }
    }
    *outInterface = gDriverRef;
    return kPlugInNoError;
}

PlugInRefCount LTAudio_AddRef(void* driver) {
    if (!isOurs(driver)) {
        return 0;
    }
    // The lock lasts until the return value has been read, so the caller gets the count its own
    // call produced and not one changed by another thread in between.
    std::lock_guard lock(entryMutex());
    if (gRefCount != std::numeric_limits<uint32_t>::max()) {
        ++gRefCount;
    }
    return gRefCount;
}

// Reaching 0 frees nothing: the driver's objects live as long as the process.
PlugInRefCount LTAudio_Release(void* driver) {
    if (!isOurs(driver)) {
        return 0;
    }
    std::lock_guard lock(entryMutex());
    // Stops at 0, because an unsigned decrement there would wrap to 4294967295. For example,
    // QueryInterface and AddRef give 2, two Releases return 1 and then 0, and a third returns 0
    // again.
    if (gRefCount > 0) {
        --gRefCount;
    }
    return gRefCount;
}

OSStatus LTAudio_Initialize(PlugInDriverRef driver, PlugInHostRef host) {
    if (!isOurs(driver)) {
        return kAudioHardwareBadObjectError;
    }
    // Refused before anything is stored, so a failed call leaves an earlier host in place.
    if (host == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    // Kept for the notifications sent from this code; the four singletons below are each given the
    // same pointer for themselves.
    gHost = host;
    LTClientsController::GetInstance().Initialize(host);
    LTActiveClientsList::GetInstance().Initialize(host);
    LTAudioBox::GetInstance().Initialize(host);
    LTAudioDevice::GetInstance().Initialize(host);
    return kAudioHardwareNoError;
}

OSStatus LTAudio_CreateDevice(PlugInDriverRef driver, const fnd::Value*, const PlugInClientInfo*, ObjectID*) {
    // Devices can't be made on request: the one device has the fixed id kObjectID_Device. The out
    // parameter is not written, so callers must not read an id from it.
    return isOurs(driver) ? kAudioHardwareUnsupportedOperationError : kAudioHardwareBadObjectError;
}

OSStatus LTAudio_DestroyDevice(PlugInDriverRef driver, ObjectID) {
    return isOurs(driver) ? kAudioHardwareUnsupportedOperationError : kAudioHardwareBadObjectError;
}

OSStatus LTAudio_AddDeviceClient(PlugInDriverRef driver, ObjectID deviceObjectID, const PlugInClientInfo* clientInfo) {
    // The driver and device are judged before the pointer, so a call with a wrong device and null
    // info reports a bad object, not an illegal operation.
    if (!isOurs(driver) || deviceObjectID != kObjectID_Device) {
        return kAudioHardwareBadObjectError;
    }
    if (clientInfo == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    // The client is built here from the host's record, which is why the null check has to come
    // first.
    LTClientsController::GetInstance().AddClient(LTClient(*clientInfo));
    return kAudioHardwareNoError;
}

OSStatus LTAudio_RemoveDeviceClient(PlugInDriverRef driver, ObjectID deviceObjectID,
                                    const PlugInClientInfo* clientInfo) {
    if (!isOurs(driver) || deviceObjectID != kObjectID_Device) {
        return kAudioHardwareBadObjectError;
    }
    if (clientInfo == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    // The client is found by clientID alone; the other fields of the record are not looked at.
    LTClientsController::GetInstance().RemoveClientWithID(clientInfo->clientID);
    return kAudioHardwareNoError;
}

// The action carries the new nominal rate, as the device asked for it.
OSStatus LTAudio_PerformDeviceConfigurationChange(PlugInDriverRef driver, ObjectID deviceObjectID,
                                                  uint64_t changeAction, void*) {
    // The action is the rate itself, not a code to look up, so it must be a supported rate before
    // anything is changed. An unsupported rate returns the same error as a wrong device.
    if (!isOurs(driver) || deviceObjectID != kObjectID_Device ||
        !LTDriverConfig::GetInstance().IsAbsoluteSampleRateSupported(changeAction)) {
        return kAudioHardwareBadObjectError;
    }
    // Carries the outcome out of the locked block, so the host is called after the mutex is
    // released. A host may call back into the driver from a notification, and entries such as
    // AddRef take the same mutex.
    bool fellBack = false;
    {
        std::lock_guard lock(entryMutex());
        // An action of 48000, if supported, becomes 48000.0 here. ConfigureDevice is given no
        // rate, so the stream gets the new one first. Both steps share one hold of the mutex, so
        // no other holder of it meets the new rate with the old configuration.
        LTAudioStream::GetInstance().SetSampleRate(static_cast<double>(changeAction));
        LTAudioDevice& device = LTAudioDevice::GetInstance();
        fellBack = !device.ConfigureDevice();
    }
    // The shared ring could not be made again: the device left shared memory.
    if (fellBack && gHost != nullptr && gHost->PropertiesChanged != nullptr) {
        const PropertyAddress address{au::fourcc("shms"), kAudioObjectPropertyScopeGlobal,
                                      kAudioObjectPropertyElementMain};
        // One address is sent, hence the count of 1. It says which property changed but not its
        // new value, which the host has to read back.
        gHost->PropertiesChanged(gHost, kObjectID_Device, 1, &address);
    }
    // Falling back still counts as success: the new rate has been set, and the host learns of the
    // fallback through the notification, not through an error.
    return kAudioHardwareNoError;
}

OSStatus LTAudio_AbortDeviceConfigurationChange(PlugInDriverRef driver, ObjectID deviceObjectID, uint64_t, void*) {
    // The action is ignored and nothing is rolled back, since in this code the stream's rate
    // changes only when the change is performed.
    return isOurs(driver) && deviceObjectID == kObjectID_Device ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

bool LTAudio_HasProperty(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID, const PropertyAddress* address) {
    LTAudioDriverObject* object = objectFor(objectID);
    // A bool leaves no room for an error code, so a foreign driver, a null address and an unknown
    // id all read as "no such property". The order matters: address and object are tested before
    // the last operand dereferences them.
    return isOurs(driver) && address != nullptr && object != nullptr &&
           object->HasProperty(objectID, clientPID, *address);
}

OSStatus LTAudio_IsPropertySettable(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID,
                                    const PropertyAddress* address, bool* outIsSettable) {
    if (!isOurs(driver)) {
        return kAudioHardwareBadObjectError;
    }
    // The object takes both as references, so they must be non-null before the call. This check
    // precedes the id lookup: a null address with an unknown id gives an illegal operation, not a
    // bad object.
    if (address == nullptr || outIsSettable == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    LTAudioDriverObject* object = objectFor(objectID);
    return object ? object->IsPropertySettable(objectID, clientPID, *address, *outIsSettable)
                  : kAudioHardwareBadObjectError;
}

OSStatus LTAudio_GetPropertyDataSize(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID,
                                     const PropertyAddress* address, uint32_t qualifierDataSize,
                                     const void* qualifierData, uint32_t* outDataSize) {
    if (!isOurs(driver)) {
        return kAudioHardwareBadObjectError;
    }
    if (address == nullptr || outDataSize == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    LTAudioDriverObject* object = objectFor(objectID);
    // The qualifier and its size are passed on unexamined, so interpreting them is left to the
    // object that owns the property.
    return object ? object->GetPropertyDataSize(objectID, clientPID, *address, qualifierDataSize, qualifierData,
                                                *outDataSize)
                  : kAudioHardwareBadObjectError;
}

OSStatus LTAudio_GetPropertyData(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID,
                                 const PropertyAddress* address, uint32_t qualifierDataSize, const void* qualifierData,
                                 uint32_t dataSize, uint32_t* outDataSize, void* outData) {
    if (!isOurs(driver)) {
        return kAudioHardwareBadObjectError;
    }
    // outData is required even when dataSize is 0, so a caller that only wants the size should use
    // GetPropertyDataSize.
    if (address == nullptr || outDataSize == nullptr || outData == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    LTAudioDriverObject* object = objectFor(objectID);
    // dataSize is the room in outData and *outDataSize the amount delivered. The room is not
    // compared with the property's size here; the object receives it along with the buffer.
    return object ? object->GetPropertyData(objectID, clientPID, *address, qualifierDataSize, qualifierData, dataSize,
                                            *outDataSize, outData)
                  : kAudioHardwareBadObjectError;
}

OSStatus LTAudio_SetPropertyData(PlugInDriverRef driver, ObjectID objectID, int32_t clientPID,
                                 const PropertyAddress* address, uint32_t qualifierDataSize, const void* qualifierData,
                                 uint32_t dataSize, const void* data) {
    if (!isOurs(driver)) {
        return kAudioHardwareBadObjectError;
    }
    if (address == nullptr) {
        return kAudioHardwareIllegalOperationError;
    }
    LTAudioDriverObject* object = objectFor(objectID);
    if (object == nullptr) {
        return kAudioHardwareBadObjectError;
    }
    // Starts at 0 so that an object which returns without reporting a change causes no
    // notification. The array holds two addresses, so a setter may report at most two changes; one
    // that needs a third requires a larger array here.
    uint32_t changedCount = 0;
    PropertyAddress changed[2];
    const OSStatus status = object->SetPropertyData(objectID, clientPID, *address, qualifierDataSize, qualifierData,
                                                    dataSize, data, changedCount, changed);
    // The count decides, not the status, so changes reported by a setter that then fails are still
    // announced. The id sent is the one that was written: setting kObjectID_Mute_Output with one
    // reported change notifies that control with a count of 1.
    if (changedCount > 0 && gHost != nullptr && gHost->PropertiesChanged != nullptr) {
        gHost->PropertiesChanged(gHost, objectID, changedCount, changed);
    }
    return status;
}

OSStatus LTAudio_StartIO(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID) {
    // Unlike the client entries, this one does not compare the device id; it goes to the device
    // with the client id, and the device's status is returned as it is.
    return isOurs(driver) ? LTAudioDevice::GetInstance().StartIO(deviceObjectID, clientID)
                          : kAudioHardwareBadObjectError;
}

OSStatus LTAudio_StopIO(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID) {
    return isOurs(driver) ? LTAudioDevice::GetInstance().StopIO(deviceObjectID, clientID)
                          : kAudioHardwareBadObjectError;
}

// real-time
OSStatus LTAudio_GetZeroTimeStamp(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                  double* outSampleTime, uint64_t* outHostTime, uint64_t* outSeed) {
    // Does no locking of its own. Taking entryMutex here could make the IO thread wait while a
    // configuration change holds it around ConfigureDevice. The out pointers go to the device
    // unchecked by this entry.
    return isOurs(driver) ? LTAudioDevice::GetInstance().GetZeroTimeStamp(deviceObjectID, clientID, outSampleTime,
                                                                          outHostTime, outSeed)
                          : kAudioHardwareBadObjectError;
}

OSStatus LTAudio_WillDoIOOperation(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                   uint32_t operationID, bool* outWillDo, bool* outWillDoInPlace) {
    return isOurs(driver) ? LTAudioDevice::GetInstance().WillDoIOOperation(deviceObjectID, clientID, operationID,
                                                                           outWillDo, outWillDoInPlace)
                          : kAudioHardwareBadObjectError;
}

// real-time
OSStatus LTAudio_BeginIOOperation(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                  uint32_t operationID, uint32_t ioBufferFrameSize,
                                  const PlugInIOCycleInfo* ioCycleInfo) {
    // The size is in frames, not bytes, and keeps that unit on its way to the device. As with the
    // other IO entries, the wrapper adds just a pointer comparison before the call.
    return isOurs(driver) ? LTAudioDevice::GetInstance().BeginIOOperation(deviceObjectID, clientID, operationID,
                                                                          ioBufferFrameSize, ioCycleInfo)
                          : kAudioHardwareBadObjectError;
}

// real-time
OSStatus LTAudio_DoIOOperation(PlugInDriverRef driver, ObjectID deviceObjectID, ObjectID streamObjectID,
                               uint32_t clientID, uint32_t operationID, uint32_t ioBufferFrameSize,
                               const PlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer, void* ioSecondaryBuffer) {
    // Both buffers and the stream id pass through as received, so choosing between input and
    // output and between the main and secondary buffer is up to the device.
    return isOurs(driver) ? LTAudioDevice::GetInstance().DoIOOperation(deviceObjectID, streamObjectID, clientID,
                                                                       operationID, ioBufferFrameSize, ioCycleInfo,
                                                                       ioMainBuffer, ioSecondaryBuffer)
                          : kAudioHardwareBadObjectError;
}

// real-time
OSStatus LTAudio_EndIOOperation(PlugInDriverRef driver, ObjectID deviceObjectID, uint32_t clientID,
                                uint32_t operationID, uint32_t ioBufferFrameSize,
                                const PlugInIOCycleInfo* ioCycleInfo) {
    return isOurs(driver) ? LTAudioDevice::GetInstance().EndIOOperation(deviceObjectID, clientID, operationID,
                                                                        ioBufferFrameSize, ioCycleInfo)
                          : kAudioHardwareBadObjectError;
}

} // namespace

// Kept outside the unnamed namespace and given C linkage so that it can be looked up by its plain
// name. The first argument is ignored because nothing is allocated: the reference points to static
// data. A null or different type id yields nullptr. The count is not raised, so a caller takes its
// reference through QueryInterface.
extern "C" void* LTAudio_Create(const void*, const PlugInUUID* requestedTypeUUID) {
    if (requestedTypeUUID == nullptr || *requestedTypeUUID != kPlugInTypeUUID) {
        return nullptr;
    }
    return gDriverRef;
}
